// CredentialStore over the desktop's secret service (libsecret). Each secret is stored with the
// label and the attribute "name" equal to its name (for the Drive refresh token,
// "qz-drive-refresh-v2").
//
// Where no secret service answers (no session bus, no daemon, a call that does not complete within
// the time limit), that call is served from secrets kept in memory (FallbackCredentialStore): they
// last until the program ends and are never written anywhere in the clear. The next call asks the
// secret service again.
#pragma once

#include <chrono>

#include "platform/CredentialStore.h"

namespace orvane {

// The secret service alone: its failures are returned.
class SecretServiceStore final : public CredentialStore {
 public:
  explicit SecretServiceStore(std::chrono::milliseconds callLimit) : callLimit_(callLimit) {}

  Result<std::optional<std::string>> load(const std::string& name) override;
  Status save(const std::string& name, const std::string& secret) override;

 private:
  std::chrono::milliseconds callLimit_;
};

class SecretCredentialStore final : public FallbackCredentialStore {
 public:
  explicit SecretCredentialStore(std::chrono::milliseconds callLimit = std::chrono::seconds(10))
      : FallbackCredentialStore(std::make_unique<SecretServiceStore>(callLimit)) {}
};

}  // namespace orvane
