#include "platform/CredentialStore.h"

namespace orvane {

Result<std::optional<std::string>> InMemoryCredentialStore::load(const std::string& name) {
  std::lock_guard lock(mutex_);
  const auto it = secrets_.find(name);
  if (it == secrets_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

Status InMemoryCredentialStore::save(const std::string& name, const std::string& secret) {
  std::lock_guard lock(mutex_);
  if (secret.empty()) {
    secrets_.erase(name);
  } else {
    secrets_[name] = secret;
  }
  return Status::success();
}

}  // namespace orvane
