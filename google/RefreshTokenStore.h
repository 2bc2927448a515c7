// Where the Drive refresh token lives: the system credential store, under "qz-drive-refresh-v2".
//
// An earlier installation kept the token under the same key in the device settings store; the
// first load of a run that finds the credential store empty moves such a value over (writes it
// to the credential store, then removes it from the settings once that write lasts: a credential
// store that keeps it in memory only leaves the settings copy in place).
//
// Thread rule: blocking, worker threads.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/Result.h"
#include "platform/CredentialStore.h"

namespace orvane {

inline constexpr const char* kRefreshTokenKey = "qz-drive-refresh-v2";

// The two settings-store operations the one-time move needs.
struct LegacyRefreshSettings {
  std::function<std::optional<std::string>(const std::string& key)> get;
  std::function<void(const std::string& key)> remove;
};

class RefreshTokenStore {
 public:
  RefreshTokenStore(CredentialStore& credentials, LegacyRefreshSettings legacy)
      : credentials_(credentials), legacy_(std::move(legacy)) {}

  // The stored refresh token, or nullopt.
  Result<std::optional<std::string>> load();
  // Stores the token; the empty text removes it.
  Status save(const std::string& token);

 private:
  CredentialStore& credentials_;
  LegacyRefreshSettings legacy_;
};

}  // namespace orvane
