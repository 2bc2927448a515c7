// The Drive authorization client of the desktop program: OAuth 2.0 for installed applications
// with PKCE (S256) and a redirect to the loopback sign-in listener.
//
// getAccessToken answers from the cached token while more than 60 s of its life remain, else
// redeems the refresh token, else (when allowed) signs the user in through the system browser.
//
// Thread rule: every operation blocks and runs on a worker thread; any number of threads may call
// at once. Nothing is de-duplicated: concurrent calls with a stale token each refresh, the last
// answer winning.
//
// Secrecy: tokens, codes, verifiers and the refresh token never appear in an error message.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "google/DriveAuth.h"
#include "google/OAuthCodeChannel.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"

namespace orvane {

inline constexpr std::int64_t kTokenMarginMillis = 60'000;
// The longest life an access token is given, whatever the answer's `expires_in` says.
inline constexpr std::int64_t kTokenLifeLimitSeconds = 86'400;
inline constexpr const char* kSilentAuthRequired = "SILENT_AUTH_REQUIRED";
inline constexpr const char* kTokenExchangeFailed = "Échange de token Google échoué : ";
inline constexpr const char* kSignInCancelled = "Connexion Google annulée.";
inline constexpr const char* kSignInTimedOut =
    "Connexion Google annulée : aucune réponse du navigateur dans le délai imparti.";
// The user refused the consent in the browser (the redirect's error "access_denied").
inline constexpr const char* kSignInRefused = "Connexion Google annulée : l’accès a été refusé dans le navigateur.";
inline constexpr const char* kSignInFailed = "Connexion Google échouée : ";

struct CachedToken {
  std::string value;
  std::int64_t exp = 0;  // milliseconds since 1970-01-01 UTC
};

class DesktopDriveAuth final : public DriveAuth {
 public:
  using FormFields = std::vector<std::pair<std::string, std::string>>;

  struct Settings {
    std::string clientId;
    std::string clientSecret;  // may be empty: then never sent
    std::string authUrl;       // the authorization endpoint, ".../o/oauth2/v2/auth"
    std::string tokenUrl;      // the token endpoint, ".../token"
    std::chrono::milliseconds signInLimit = std::chrono::minutes(5);
  };

  // What the client needs of the rest of the program. Each callback blocks and is called on the
  // worker thread that runs the operation.
  struct Callbacks {
    // The redirect address ("http://127.0.0.1:<port>"), or the message of an unavailable port.
    std::function<Result<std::string>()> getRedirect;
    // The persisted refresh token, nullopt when there is none.
    std::function<Result<std::optional<std::string>>()> loadRefresh;
    // Persists a refresh token; the empty text means there is none.
    std::function<Status(const std::string&)> saveRefresh;
    // Opens the URL in the system browser; returns once the browser was started, or its failure.
    std::function<Status(const std::string&)> openBrowser;
  };

  DesktopDriveAuth(Settings settings, Callbacks callbacks, HttpClient& http, const Clock& clock,
                   OAuthCodeChannel& codes);

  Result<std::string> getAccessToken() override { return getAccessToken(true); }
  // As getAccessToken, but with `allowInteractive` false no browser sign-in starts whatever
  // interactiveAllowed says: for work nobody asked for just now (the start-up reopen, background
  // syncs), which fails with ErrorKind::SignInNeeded instead.
  Result<std::string> getAccessToken(bool allowInteractive);
  void forgetAccessToken(const std::string& rejected) override;

  // Whether getAccessToken may start a browser sign-in (true at creation). The store sets it to
  // false around work that must never open a browser. Any thread.
  void setInteractiveAllowed(bool allowed);
  bool interactiveAllowed() const;

  // Fails every sign-in under way with kSignInCancelled (kind Cancelled). Any thread.
  void cancelSignIn();

  // Redeems a refresh token: the access token, or nullopt when the answer refused it (failure
  // status, or a scope without the full Drive scope, which also forgets and un-persists the
  // refresh token). A network failure or an unreadable answer is an error.
  Result<std::optional<std::string>> refresh(const std::string& refreshToken);
  // The browser sign-in: opens the authorization address and waits for the matching redirect,
  // at most Settings::signInLimit. A matching redirect that reports an error instead of a code
  // (the user refused) ends it at once: kSignInRefused (kind Cancelled) for "access_denied".
  Result<std::string> interactive();
  // The fields as a form body in their order, client_secret appended last when it is set.
  std::string withSecret(FormFields fields) const;
  // The authorization address for these values: eight query fields then `state`.
  std::string authorizationUrl(const std::string& redirect, const std::string& challenge,
                               const std::string& state) const;

  // The cached token, for tests and diagnostics.
  std::optional<CachedToken> token() const;
  void setToken(std::optional<CachedToken> token);

 private:
  // The waiting state of one sign-in. Shared with the channel's handler, which may still run
  // after the sign-in ended (see OAuthCodeChannel), so it is never on the sign-in's stack.
  struct SignInWait {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> code;
    std::optional<std::string> refusal;  // the redirect's `error`
    bool cancelled = false;
  };

  Result<HttpResponse> postToken(const FormFields& fields);

  Settings settings_;
  Callbacks callbacks_;
  HttpClient& http_;
  const Clock& clock_;
  OAuthCodeChannel& codes_;

  mutable std::mutex mutex_;
  std::optional<CachedToken> token_;
  std::optional<std::string> refreshToken_;
  bool interactiveAllowed_ = true;
  std::set<std::shared_ptr<SignInWait>> waits_;
};

}  // namespace orvane
