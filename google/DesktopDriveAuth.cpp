/*
 * Gets an access token for the Drive scope by trying, in order, the cached token while it is
 * outside its expiry margin, a refresh-token exchange with the token service, and an interactive
 * browser sign-in with a PKCE verifier and a random state. The cached token, the refresh token and
 * the set of pending sign-in waits are shared between threads under mutex_. Each wait has its own
 * mutex and condition variable, signalled by the redirect handler or by cancelSignIn. Refresh
 * tokens reach storage only through the loadRefresh and saveRefresh callbacks.
 */
#include "google/DesktopDriveAuth.h"

#include <algorithm>

#include "common/JsonText.h"
#include "google/Pkce.h"

namespace orvane {

namespace {

// Only the space character is trimmed; an all-space or empty text gives "".
std::string trimSpaces(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Gives "" for a non-object, a missing member or a non-string member, so callers treat an empty
// result as absent.
std::string memberText(const Json& json, const char* key) {
  if (!json.is_object()) return {};
  const auto it = json.find(key);
  if (it == json.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// The token's life from the answer's `expires_in`, held to 0 .. one day: a huge or negative
// number from the service must not overflow the time arithmetic.
std::int64_t expiresInMillis(const Json& json) {
  const auto it = json.find("expires_in");
  if (it == json.end() || !it->is_number()) return 0;
  const double seconds = it->get<double>();
  // The negated test also turns NaN into 0. With 0 the token expires at once and the next call
  // refreshes again; 3600 gives 3,600,000 ms.
  if (!(seconds > 0)) return 0;
  return static_cast<std::int64_t>(std::min(seconds, static_cast<double>(kTokenLifeLimitSeconds)) * 1000.0);
}

// The token service's answer as JSON. The reader's own message is not passed on: it may quote
// part of the answer, which carries tokens.
Result<Json> readTokenAnswer(const HttpResponse& response) {
  auto json = parseJson(response.body);
  if (!json) return Error(ErrorKind::Network, "Réponse illisible du service de connexion Google.");
  return std::move(json).value();
}

// The error of a redirect that refused the sign-in. The text comes from the browser's address: it
// is quoted only when it is a plain error code.
Error refusalError(const std::string& error) {
  // The user declining the consent page counts as a cancellation, not a failure.
  if (error == "access_denied") return Error(ErrorKind::Cancelled, kSignInRefused);
  // "invalid_scope" is quoted as it stands; "Bad Code!" has a capital, a space and a "!", so
  // "refus du service" is shown instead.
  const bool plain = !error.empty() && error.size() <= 64 &&
                     std::all_of(error.begin(), error.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
  return Error(ErrorKind::Unauthorized, std::string(kSignInFailed) + (plain ? error : "refus du service") + ".");
}

// Splits on single spaces and compares whole words, so a scope that merely contains the Drive
// scope as a prefix does not match. The <= bound lets a trailing empty word be looked at before
// the loop ends.
bool scopeHasDrive(const std::string& scope) {
  size_t start = 0;
  while (start <= scope.size()) {
    const size_t space = scope.find(' ', start);
    const std::string part = scope.substr(start, space == std::string::npos ? std::string::npos : space - start);
    if (part == kDriveScope) return true;
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return false;
}

}  // namespace

// http, clock and codes are kept by reference and must outlive this object.
DesktopDriveAuth::DesktopDriveAuth(Settings settings, Callbacks callbacks, HttpClient& http, const Clock& clock,
                                   OAuthCodeChannel& codes)
    : settings_(std::move(settings)), callbacks_(std::move(callbacks)), http_(http), clock_(clock), codes_(codes) {}

void DesktopDriveAuth::setInteractiveAllowed(bool allowed) {
  std::lock_guard lock(mutex_);
  interactiveAllowed_ = allowed;
}

bool DesktopDriveAuth::interactiveAllowed() const {
  std::lock_guard lock(mutex_);
  return interactiveAllowed_;
}

std::optional<CachedToken> DesktopDriveAuth::token() const {
  std::lock_guard lock(mutex_);
  return token_;
}

void DesktopDriveAuth::setToken(std::optional<CachedToken> token) {
  std::lock_guard lock(mutex_);
  token_ = std::move(token);
}

// Drops the cache only if it still holds the rejected value, so a newer token stored by another
// thread survives.
void DesktopDriveAuth::forgetAccessToken(const std::string& rejected) {
  std::lock_guard lock(mutex_);
  if (token_ && token_->value == rejected) token_.reset();
}

// The waits are copied under mutex_ and flagged outside it, so mutex_ is never held while taking a
// wait's own mutex.
void DesktopDriveAuth::cancelSignIn() {
  std::vector<std::shared_ptr<SignInWait>> waits;
  {
    std::lock_guard lock(mutex_);
    waits.assign(waits_.begin(), waits_.end());
  }
  for (const auto& wait : waits) {
    {
      std::lock_guard lock(wait->mutex);
      wait->cancelled = true;
    }
    wait->changed.notify_all();
  }
}

Result<std::string> DesktopDriveAuth::getAccessToken(bool allowInteractive) {
  std::optional<std::string> refreshToken;
  {
    std::lock_guard lock(mutex_);
    // The token is used only while its expiry, less the margin, is still ahead.
    if (token_ && token_->exp - kTokenMarginMillis > clock_.nowMillis()) return token_->value;
    refreshToken = refreshToken_;
  }
  // An empty refresh token in memory counts as none, so the callback is asked again on each call
  // until it gives a non-empty one.
  if (!refreshToken || refreshToken->empty()) {
    auto loaded = callbacks_.loadRefresh();
    if (!loaded) return loaded.error();
    refreshToken = *loaded;
    std::lock_guard lock(mutex_);
    refreshToken_ = refreshToken;
  }
  if (refreshToken && !refreshToken->empty()) {
    auto access = refresh(*refreshToken);
    // A transport or reading failure ends the call here; only an empty answer (no access token)
    // falls through to the browser.
    if (!access) return access.error();
    if (*access) return **access;
  }
  // Both the caller and setInteractiveAllowed must permit a browser sign-in.
  if (!allowInteractive || !interactiveAllowed()) return Error(ErrorKind::SignInNeeded, kSilentAuthRequired);
  return interactive();
}

std::string DesktopDriveAuth::withSecret(FormFields fields) const {
  // The secret is sent only when configured.
  if (!settings_.clientSecret.empty()) fields.emplace_back("client_secret", settings_.clientSecret);
  return formUrlEncode(fields);
}

Result<HttpResponse> DesktopDriveAuth::postToken(const FormFields& fields) {
  HttpRequest request;
  request.method = "POST";
  request.url = settings_.tokenUrl;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = withSecret(fields);
  return http_.request(request);
}

// Gives an error for a transport failure or an unreadable body, and an empty optional when the
// service refuses, grants no Drive scope or sends no access token. An answer without a scope is
// accepted.
Result<std::optional<std::string>> DesktopDriveAuth::refresh(const std::string& refreshToken) {
  auto response =
      postToken({{"client_id", settings_.clientId}, {"grant_type", "refresh_token"}, {"refresh_token", refreshToken}});
  if (!response) return response.error();
  if (!response->success()) return std::optional<std::string>();
  auto json = readTokenAnswer(*response);
  if (!json) return json.error();
  const std::string scope = memberText(*json, "scope");
  if (!scope.empty() && !scopeHasDrive(scope)) {
    {
      std::lock_guard lock(mutex_);
      token_.reset();
      refreshToken_.reset();
    }
    if (auto saved = callbacks_.saveRefresh(""); !saved) return saved.error();
    return std::optional<std::string>();
  }
  const std::string access = memberText(*json, "access_token");
  if (access.empty()) return std::optional<std::string>();
  const std::int64_t exp = clock_.nowMillis() + expiresInMillis(*json);
  std::lock_guard lock(mutex_);
  token_ = CachedToken{access, exp};
  return std::optional<std::string>(access);
}

std::string DesktopDriveAuth::authorizationUrl(const std::string& redirect, const std::string& challenge,
                                               const std::string& state) const {
  return settings_.authUrl + "?" +
         formUrlEncode({{"client_id", settings_.clientId},
                        {"redirect_uri", redirect},
                        {"response_type", "code"},
                        {"scope", kDriveScope},
                        {"code_challenge", challenge},
                        {"code_challenge_method", "S256"},
                        {"access_type", "offline"},
                        {"prompt", "consent"},
                        {"state", state}});
}

Result<std::string> DesktopDriveAuth::interactive() {
  auto redirect = callbacks_.getRedirect();
  if (!redirect) return redirect.error();
  const std::string verifier = newCodeVerifier();
  const std::string challenge = codeChallenge(verifier);
  // The sign-in's own random value: only a redirect that brings it back completes this sign-in,
  // so a code that another page sends to the listener is ignored.
  const std::string state = randomUrlToken(32);

  // The wait is registered and the handler subscribed before the browser opens, so neither a quick
  // redirect nor cancelSignIn can be missed.
  auto wait = std::make_shared<SignInWait>();
  {
    std::lock_guard lock(mutex_);
    waits_.insert(wait);
  }
  // The handler holds only the shared waiting state: it may run after this sign-in ended.
  const auto subscription = codes_.subscribe([wait, state](const OAuthRedirect& got) {
    if (got.state != state) return;
    {
      std::lock_guard lock(wait->mutex);
      // The first answer with the right state wins; later redirects are ignored.
      if (wait->code || wait->refusal) return;
      if (got.error) {
        wait->refusal = *got.error;
      } else {
        wait->code = got.code;
      }
    }
    wait->changed.notify_all();
  });
  // Runs on every exit after subscribing, so no handler or wait outlives this sign-in.
  auto finish = [&] {
    codes_.unsubscribe(subscription);
    std::lock_guard lock(mutex_);
    waits_.erase(wait);
  };

  if (auto opened = callbacks_.openBrowser(authorizationUrl(*redirect, challenge, state)); !opened) {
    finish();
    return opened.error();
  }
  std::optional<std::string> rawCode;
  std::optional<std::string> refusal;
  bool cancelled = false;
  {
    std::unique_lock lock(wait->mutex);
    // The predicate covers spurious wake-ups; the call returns on a code, a refusal, a
    // cancellation or the time limit.
    wait->changed.wait_for(lock, settings_.signInLimit,
                           [&] { return wait->code.has_value() || wait->refusal.has_value() || wait->cancelled; });
    rawCode = wait->code;
    refusal = wait->refusal;
    cancelled = wait->cancelled;
  }
  finish();
  if (refusal) return refusalError(*refusal);
  // A code that arrived before a cancellation still completes the sign-in.
  if (!rawCode) {
    if (cancelled) return Error(ErrorKind::Cancelled, kSignInCancelled);
    return Error(ErrorKind::Timeout, kSignInTimedOut);
  }

  // The code comes from the redirect's address as it was written there and is decoded before the
  // exchange.
  auto code = percentDecode(*rawCode);
  if (!code) return code.error();
  auto response = postToken({{"client_id", settings_.clientId},
                             {"grant_type", "authorization_code"},
                             {"code", *code},
                             {"redirect_uri", *redirect},
                             {"code_verifier", verifier}});
  if (!response) return response.error();
  // A failed answer is still read so its "error" member can be reported; an unreadable body is an
  // error only when the status says success.
  auto parsed = parseJson(response->body);
  const Json json = parsed ? std::move(parsed).value() : Json();
  if (!parsed && response->success())
    return Error(ErrorKind::Network, "Réponse illisible du service de connexion Google.");
  const std::string access = memberText(json, "access_token");
  if (!response->success() || access.empty()) {
    std::string what = memberText(json, "error");
    // With no "error" member a 400 answer is reported as "400".
    if (what.empty()) what = std::to_string(response->status);
    return Error(ErrorKind::Unauthorized,
                 trimSpaces(std::string(kTokenExchangeFailed) + what + " " + memberText(json, "error_description")));
  }
  const std::int64_t exp = clock_.nowMillis() + expiresInMillis(json);
  const std::string refreshToken = memberText(json, "refresh_token");
  {
    std::lock_guard lock(mutex_);
    token_ = CachedToken{access, exp};
    // The service may omit a new refresh token; the one already held is then kept.
    if (!refreshToken.empty()) refreshToken_ = refreshToken;
  }
  // A refresh token that cannot be persisted still serves this run from memory.
  if (!refreshToken.empty()) (void)callbacks_.saveRefresh(refreshToken);
  return access;
}

}  // namespace orvane
