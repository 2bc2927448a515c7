// What the Drive backend needs of an authorization client: a current access token.
#pragma once

#include <string>

#include "common/Result.h"

namespace orvane {

// The full Drive access scope, the only scope the program asks for.
inline constexpr const char* kDriveScope = "https://www.googleapis.com/auth/drive";

class DriveAuth {
 public:
  virtual ~DriveAuth() = default;
  // A current access token. Blocks (it may refresh the token or wait for a browser sign-in); call
  // on a worker thread. Any thread may call at once. Errors carry the French message the user
  // reads; when a sign-in is needed but not allowed the kind is ErrorKind::SignInNeeded (with the
  // message "SILENT_AUTH_REQUIRED"): callers test the kind, never the text.
  virtual Result<std::string> getAccessToken() = 0;
  // Drive refused `rejected` (401) before its expiry: the cached token is dropped when it is still
  // that one, so that the next getAccessToken obtains a new one. Any thread.
  virtual void forgetAccessToken(const std::string& rejected) { (void)rejected; }
};

}  // namespace orvane
