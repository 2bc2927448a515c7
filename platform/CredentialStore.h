// Seam to the system's credential store (the desktop's secret service), which keeps long-lived
// secrets such as the Drive refresh token.
//
// Thread rule: calls block (they may talk to a daemon) and are made on worker threads. An
// implementation is safe to call from several threads.
//
// Failure contract: an absent secret is nullopt, not an error. Errors carry a French message that
// never contains the secret itself.
#pragma once

#include <atomic>
#include <map>
#include <memory>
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
  // As save, but fails rather than keep the secret for this run only: for a caller that removes
  // another copy once the secret is safely stored.
  virtual Status saveLasting(const std::string& name, const std::string& secret) { return save(name, secret); }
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

// The system's store where it answers, memory where it does not, decided at each call: a failure
// (no daemon, a locked keyring whose prompt nobody answers in time) serves that call from memory
// and the next call tries the system's store again. A secret kept in memory lasts until the
// program ends; load prefers the system's copy and falls back to the memory copy.
class FallbackCredentialStore : public CredentialStore {
 public:
  explicit FallbackCredentialStore(std::unique_ptr<CredentialStore> lasting) : lasting_(std::move(lasting)) {}

  Result<std::optional<std::string>> load(const std::string& name) override;
  Status save(const std::string& name, const std::string& secret) override;
  // Only the system's store: its failure is returned, nothing is kept in memory.
  Status saveLasting(const std::string& name, const std::string& secret) override;

  // Whether the last call was served from memory.
  bool inMemoryOnly() const { return fellBack_.load(); }

 private:
  std::unique_ptr<CredentialStore> lasting_;
  InMemoryCredentialStore memory_;
  std::atomic<bool> fellBack_{false};
};

}  // namespace orvane
