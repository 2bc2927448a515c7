#include "google/RefreshTokenStore.h"

namespace orvane {

Result<std::optional<std::string>> RefreshTokenStore::load() {
  auto stored = credentials_.load(kRefreshTokenKey);
  if (!stored) return stored.error();
  if (*stored && !(*stored)->empty()) return stored;
  if (!legacy_.get) return std::optional<std::string>();
  std::optional<std::string> old = legacy_.get(kRefreshTokenKey);
  if (!old || old->empty()) return std::optional<std::string>();
  // The settings copy goes only once the credential store keeps the token for good; until then
  // it serves this run and the move is tried again at the next start.
  if (credentials_.saveLasting(kRefreshTokenKey, *old).ok() && legacy_.remove) legacy_.remove(kRefreshTokenKey);
  return old;
}

Status RefreshTokenStore::save(const std::string& token) { return credentials_.save(kRefreshTokenKey, token); }

}  // namespace orvane
