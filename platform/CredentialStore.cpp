/*
 * Keeps secrets in a mutex-guarded map and layers the system's store over that map. Loads and
 * saves try the lasting store first and use memory only when it fails or holds nothing. fellBack_
 * records whether the last call fell back.
 */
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
  // The empty text erases the name instead of storing an empty secret, as the save contract asks.
  if (secret.empty()) {
    secrets_.erase(name);
  } else {
    secrets_[name] = secret;
  }
  return Status::success();
}

Result<std::optional<std::string>> FallbackCredentialStore::load(const std::string& name) {
  auto stored = lasting_->load(name);
  fellBack_ = !stored.ok();
  // A failed load, a missing secret or an empty stored text is looked up in the memory copy
  // instead.
  if (stored.ok() && *stored && !(*stored)->empty()) return stored;
  return memory_.load(name);
}

Status FallbackCredentialStore::save(const std::string& name, const std::string& secret) {
  // On success, saveLasting has already cleared any stale memory copy; only a failure keeps the
  // secret in memory.
  if (saveLasting(name, secret).ok()) return Status::success();
  fellBack_ = true;
  return memory_.save(name, secret);
}

Status FallbackCredentialStore::saveLasting(const std::string& name, const std::string& secret) {
  Status saved = lasting_->save(name, secret);
  fellBack_ = !saved.ok();
  // Stored for good: a copy kept in memory by an earlier failed call is stale now.
  if (saved.ok()) (void)memory_.save(name, "");
  return saved;
}

}  // namespace orvane
