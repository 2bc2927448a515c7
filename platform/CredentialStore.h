// Seam to the system's credential store (the desktop's secret service), which keeps long-lived
// secrets such as the Drive refresh token.
//
// Thread rule: calls block (they may talk to a daemon) and are made on worker threads. An
// implementation is safe to call from several threads.
//
// Failure contract: an absent secret is nullopt, not an error. Errors carry a French message that
// never contains the secret itself.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "common/Result.h"

namespace orvane {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The secret stored under `name`, or nullopt.
  virtual Result<std::optional<std::string>> load(const std::string& name) = 0;
  // Stores `secret` under `name`, replacing any earlier one; the empty text removes it.
  virtual Status save(const std::string& name, const std::string& secret) = 0;
};

// Secrets kept in memory for the run only: the fallback where no secret service runs, and the
// fake of the tests. Nothing is ever written anywhere.
class InMemoryCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> load(const std::string& name) override;
  Status save(const std::string& name, const std::string& secret) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> secrets_;
};

}  // namespace orvane
