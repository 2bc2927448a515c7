// CredentialStore over the desktop's secret service (libsecret). Each secret is stored with the
// label and the attribute "name" equal to its name (for the Drive refresh token,
// "qz-drive-refresh-v2").
//
// Where no secret service answers (no session bus, no daemon, a call that does not complete within
// the time limit), the store falls back for the rest of the run to secrets kept in memory: they
// last until the program ends and are never written anywhere in the clear.
#pragma once

#include <atomic>
#include <chrono>

#include "platform/CredentialStore.h"

namespace orvane {

class SecretCredentialStore final : public CredentialStore {
 public:
  explicit SecretCredentialStore(std::chrono::milliseconds callLimit = std::chrono::seconds(10));

  Result<std::optional<std::string>> load(const std::string& name) override;
  Status save(const std::string& name, const std::string& secret) override;

  // True once the secret service was found missing and secrets live in memory only.
  bool inMemoryOnly() const { return fallback_.load(); }

 private:
  std::chrono::milliseconds callLimit_;
  std::atomic<bool> fallback_{false};
  InMemoryCredentialStore memory_;
};

}  // namespace orvane
