#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "google/DesktopDriveAuth.h"
#include "google/GoogleDriveBackend.h"
#include "platform/CredentialStore.h"
#include "platform/LoopbackListener.h"
#include "platform/SoupHttpClient.h"
#include "tests/google/FakeGoogle.h"

namespace orvane {
namespace {

using test::FakeGoogle;
using test::FakeRequest;
using test::FollowingBrowser;

std::vector<std::pair<std::string, std::string>> queryFields(const std::string& url) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string rest = url.substr(url.find('?') + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string field = rest.substr(0, amp);
    const size_t eq = field.find('=');
    out.emplace_back(field.substr(0, eq), eq == std::string::npos ? "" : field.substr(eq + 1));
    if (amp == std::string::npos) break;
    rest = rest.substr(amp + 1);
  }
  return out;
}

std::vector<std::string> fieldNames(const std::string& formOrUrl) {
  std::vector<std::string> names;
  for (const auto& [k, v] : queryFields("?" + formOrUrl.substr(formOrUrl.find('?') + 1))) names.push_back(k);
  return names;
}

std::string fieldValue(const std::string& formOrUrl, const std::string& name) {
  for (const auto& [k, v] : queryFields("?" + formOrUrl.substr(formOrUrl.find('?') + 1))) {
    if (k == name) return *percentDecode(v);
  }
  return "<absent>";
}

class DesktopDriveAuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = LoopbackListener::start([this](const LoopbackRedirect& r) {
      codes_.publish({r.code, r.state, r.error});
    });
    ASSERT_TRUE(started.ok());
    listener_ = std::move(started).value();
  }

  std::unique_ptr<DesktopDriveAuth> makeAuth(std::string secret = "",
                                             std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    fake_.setClient("test-client", secret);
    DesktopDriveAuth::Settings settings{"test-client", std::move(secret), fake_.authUrl(), fake_.tokenUrl(), limit};
    DesktopDriveAuth::Callbacks callbacks;
    callbacks.getRedirect = [this]() -> Result<std::string> {
      return "http://127.0.0.1:" + std::to_string(listener_->port());
    };
    callbacks.loadRefresh = [this] {
      ++loads_;
      return credentials_.load("rt");
    };
    callbacks.saveRefresh = [this](const std::string& t) {
      saved_.push_back(t);
      return credentials_.save("rt", t);
    };
    callbacks.openBrowser = [this](const std::string& url) { return browser_.open(url); };
    return std::make_unique<DesktopDriveAuth>(settings, callbacks, http_, clock_, codes_);
  }

  std::vector<FakeRequest> tokenRequests() const {
    std::vector<FakeRequest> out;
    for (auto& r : fake_.requests()) {
      if (r.path == "/token") out.push_back(r);
    }
    return out;
  }

  // Runs getAccessToken on a worker, as the program does.
  std::future<Result<std::string>> getAsync(DesktopDriveAuth& auth) {
    return std::async(std::launch::async, [&auth] { return auth.getAccessToken(); });
  }

  // The state of the n-th address the browser was given, once it was given.
  std::string waitForOpenedState(size_t n = 1) {
    for (int i = 0; i < 500 && browser_.opened().size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return fieldValue(browser_.opened().at(n - 1), "state");
  }

  FakeGoogle fake_;
  SoupHttpClient http_;
  ManualClock clock_{1'700'000'000'000};
  OAuthCodeChannel codes_;
  std::unique_ptr<LoopbackListener> listener_;
  FollowingBrowser browser_;
  InMemoryCredentialStore credentials_;
  int loads_ = 0;
  std::vector<std::string> saved_;
};

TEST_F(DesktopDriveAuthTest, SignsInThroughBrowserListenerAndExchangeThenServesFromCache) {
  auto auth = makeAuth();
  auto token = auth->getAccessToken();
  ASSERT_TRUE(token.ok()) << token.error().message;
  EXPECT_TRUE(token->starts_with("at-"));
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_TRUE(saved_[0].starts_with("rt-"));
  EXPECT_EQ(auth->token()->exp, clock_.nowMillis() + 3'599'000);

  // The authorization address: the eight fields, then the state.
  ASSERT_EQ(browser_.opened().size(), 1u);
  const std::string address = browser_.opened()[0];
  EXPECT_TRUE(address.starts_with(fake_.authUrl() + "?"));
  EXPECT_EQ(fieldNames(address),
            (std::vector<std::string>{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                      "code_challenge_method", "access_type", "prompt", "state"}));
  const std::string redirect = "http://127.0.0.1:" + std::to_string(listener_->port());
  EXPECT_EQ(fieldValue(address, "redirect_uri"), redirect);
  EXPECT_EQ(fieldValue(address, "scope"), "https://www.googleapis.com/auth/drive");
  EXPECT_EQ(fieldValue(address, "access_type"), "offline");
  EXPECT_EQ(fieldValue(address, "prompt"), "consent");
  EXPECT_EQ(fieldValue(address, "state").size(), 43u);

  // The exchange: the code percent-decoded ("4%2F..." → "4/..."), the same redirect, the
  // verifier; no client_secret when none is set.
  const auto exchanges = tokenRequests();
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(fieldNames(exchanges[0].body),
            (std::vector<std::string>{"client_id", "grant_type", "code", "redirect_uri", "code_verifier"}));
  EXPECT_TRUE(fieldValue(exchanges[0].body, "code").starts_with("4/code-"));
  EXPECT_EQ(fieldValue(exchanges[0].body, "redirect_uri"), redirect);
  EXPECT_EQ(fieldValue(exchanges[0].body, "code_verifier").size(), 86u);

  clock_.advance(3'599'000 - 60'001);
  auto cached = auth->getAccessToken();
  ASSERT_TRUE(cached.ok());
  EXPECT_EQ(*cached, *token);
  EXPECT_EQ(tokenRequests().size(), 1u);
  EXPECT_EQ(browser_.opened().size(), 1u);
}

TEST_F(DesktopDriveAuthTest, CacheMarginIsSixtySecondsThenTheStoredRefreshTokenIsRedeemed) {
  ASSERT_TRUE(credentials_.save("rt", fake_.issueRefreshToken()).ok());
  auto auth = makeAuth();
  const auto now = clock_.nowMillis();
  auth->setToken(CachedToken{"cached", now + 60'001});
  EXPECT_EQ(*auth->getAccessToken(), "cached");
  EXPECT_TRUE(tokenRequests().empty());

  auth->setToken(CachedToken{"cached", now + 60'000});
  fake_.setExpiresIn(3599);
  auto refreshed = auth->getAccessToken();
  ASSERT_TRUE(refreshed.ok()) << refreshed.error().message;
  EXPECT_NE(*refreshed, "cached");
  EXPECT_EQ(auth->token()->exp, now + 3'599'000);
  const auto requests = tokenRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(fieldNames(requests[0].body), (std::vector<std::string>{"client_id", "grant_type", "refresh_token"}));
  EXPECT_EQ(fieldValue(requests[0].body, "grant_type"), "refresh_token");
  EXPECT_TRUE(browser_.opened().empty());
  EXPECT_EQ(loads_, 1);
}

// A token answer's expires_in far out of range (a float that overflows a 64-bit integer, or a
// count of milliseconds that overflows when added to now) gives a life of at most one day, in the
// refresh and in the code exchange alike; a negative one gives a token that is already stale.
TEST_F(DesktopDriveAuthTest, ExpiresInOutOfRangeIsHeldToOneDayInRefreshAndExchange) {
  struct Case {
    std::string expiresIn;
    std::int64_t life;
  };
  const Case cases[] = {{"1e30", 86'400'000}, {"9223372000000000", 86'400'000}, {"-5", 0}, {"3599", 3'599'000}};
  for (const bool exchange : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE((exchange ? "exchange, expires_in " : "refresh, expires_in ") + c.expiresIn);
      ASSERT_TRUE(credentials_.save("rt", exchange ? "" : fake_.issueRefreshToken()).ok());
      auto auth = makeAuth();
      fake_.failRequests("POST", "/token", 200, 1,
                         R"({"access_token":"at-odd","token_type":"Bearer","expires_in":)" + c.expiresIn + "}");
      auto token = auth->getAccessToken();
      ASSERT_TRUE(token.ok()) << token.error().message;
      EXPECT_EQ(*token, "at-odd");
      EXPECT_EQ(auth->token()->exp, clock_.nowMillis() + c.life);
      browser_.join();
    }
  }
}

TEST_F(DesktopDriveAuthTest, ClientSecretIsSentLastInBothRequestsOnlyWhenSet) {
  auto auth = makeAuth("s3cret");
  ASSERT_TRUE(auth->getAccessToken().ok());
  auth->setToken(std::nullopt);
  ASSERT_TRUE(auth->getAccessToken().ok());
  const auto requests = tokenRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(fieldNames(requests[0].body).back(), "client_secret");
  EXPECT_EQ(fieldValue(requests[0].body, "grant_type"), "authorization_code");
  EXPECT_EQ(fieldNames(requests[1].body).back(), "client_secret");
  EXPECT_EQ(fieldValue(requests[1].body, "grant_type"), "refresh_token");
  EXPECT_EQ(fieldValue(requests[1].body, "client_secret"), "s3cret");
}

TEST_F(DesktopDriveAuthTest, RefreshWithoutTheDriveScopeForgetsTheRefreshTokenAndSignsInAgain) {
  const std::string stale = fake_.issueRefreshToken();
  ASSERT_TRUE(credentials_.save("rt", stale).ok());
  auto auth = makeAuth();
  fake_.setScope("openid email");
  auth->setInteractiveAllowed(false);
  auto silent = auth->getAccessToken();
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error().message, "SILENT_AUTH_REQUIRED");
  EXPECT_EQ(silent.error().kind, ErrorKind::SignInNeeded);
  EXPECT_EQ(saved_, std::vector<std::string>{""});
  EXPECT_FALSE(auth->token().has_value());

  // A refresh answer without any scope member is accepted.
  fake_.setScope("");
  ASSERT_TRUE(credentials_.save("rt", stale).ok());
  auto accepted = auth->getAccessToken();
  ASSERT_TRUE(accepted.ok()) << accepted.error().message;
  EXPECT_TRUE(browser_.opened().empty());

  // With the scope gone again and sign-in allowed, the browser opens.
  fake_.setScope("openid");
  auth->setToken(std::nullopt);
  auth->setInteractiveAllowed(true);
  auto signedIn = auth->getAccessToken();
  ASSERT_TRUE(signedIn.ok()) << signedIn.error().message;
  EXPECT_EQ(browser_.opened().size(), 1u);
}

TEST_F(DesktopDriveAuthTest, RevokedRefreshTokenIsKeptAndSilentModeAsksForASignInWithoutRequests) {
  auto auth = makeAuth();
  auth->setInteractiveAllowed(false);
  auto none = auth->getAccessToken();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "SILENT_AUTH_REQUIRED");
  EXPECT_EQ(none.error().kind, ErrorKind::SignInNeeded);
  EXPECT_TRUE(fake_.requests().empty());

  ASSERT_TRUE(credentials_.save("rt", "rt-revoked").ok());
  auto revoked = auth->getAccessToken();
  ASSERT_FALSE(revoked.ok());
  EXPECT_EQ(revoked.error().message, "SILENT_AUTH_REQUIRED");
  EXPECT_EQ(revoked.error().kind, ErrorKind::SignInNeeded);
  EXPECT_EQ(tokenRequests().size(), 1u);
  EXPECT_TRUE(saved_.empty());
  EXPECT_EQ(*credentials_.load("rt").value(), "rt-revoked");
}

TEST_F(DesktopDriveAuthTest, ExchangeFailuresGiveTheErrorTextWithoutSecrets) {
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  const Case cases[] = {
      {400, R"({"error":"invalid_grant","error_description":"Bad Request"})",
       "Échange de token Google échoué : invalid_grant Bad Request"},
      {400, R"({"error":"invalid_grant"})", "Échange de token Google échoué : invalid_grant"},
      {500, "{}", "Échange de token Google échoué : 500"},
      {502, "<html>gateway</html>", "Échange de token Google échoué : 502"},
      {200, R"({"token_type":"Bearer"})", "Échange de token Google échoué : 200"},
  };
  for (const auto& c : cases) {
    auto auth = makeAuth();
    fake_.clearRequests();
    fake_.failRequests("POST", "/token", c.status, 1, c.body);
    auto result = auth->getAccessToken();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.message);
    browser_.join();
  }
}

TEST_F(DesktopDriveAuthTest, OnlyARedirectBringingBackTheStateCompletesTheSignIn) {
  browser_.setFollow(false);
  auto auth = makeAuth();
  auto pending = getAsync(*auth);
  const std::string state = waitForOpenedState();
  // A code sent by another page (no state, or another state) is ignored.
  codes_.publish("4%2Fforged", std::nullopt);
  codes_.publish("4%2Fforged", std::string("other"));
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_TRUE(tokenRequests().empty());
  // The real redirect, as the browser would follow it.
  SoupHttpClient browser;
  ASSERT_TRUE(browser.request({"GET", browser_.opened()[0], {}, {}}).ok());
  auto token = pending.get();
  ASSERT_TRUE(token.ok()) << token.error().message;
  EXPECT_EQ(tokenRequests().size(), 1u);
}

TEST_F(DesktopDriveAuthTest, CodeWithAMalformedEscapeFailsWithoutExchange) {
  browser_.setFollow(false);
  auto auth = makeAuth();
  auto pending = getAsync(*auth);
  codes_.publish("4%ZZ", waitForOpenedState());
  auto result = pending.get();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(tokenRequests().empty());
}

TEST_F(DesktopDriveAuthTest, SignInEndsOnTimeLimitOrCancelWithAMessageSayingAnnule) {
  browser_.setFollow(false);
  auto limited = makeAuth("", std::chrono::milliseconds(150));
  auto timedOut = limited->getAccessToken();
  ASSERT_FALSE(timedOut.ok());
  EXPECT_EQ(timedOut.error().kind, ErrorKind::Timeout);
  EXPECT_NE(timedOut.error().message.find("annul"), std::string::npos);

  auto auth = makeAuth();
  auto pending = getAsync(*auth);
  waitForOpenedState(2);
  auth->cancelSignIn();
  auto cancelled = pending.get();
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error().kind, ErrorKind::Cancelled);
  EXPECT_NE(cancelled.error().message.find("annul"), std::string::npos);
  // A code arriving after the end is lost: no exchange.
  codes_.publish("late", std::nullopt);
  EXPECT_TRUE(tokenRequests().empty());
}

// The user refuses the consent: the redirect brings error=access_denied and the state. The
// sign-in ends at once (not at its time limit) as a cancellation the user chose.
TEST_F(DesktopDriveAuthTest, RefusedConsentEndsTheSignInAtOnceAsCancelled) {
  fake_.setRefuseConsent(true);
  auto auth = makeAuth("", std::chrono::seconds(3));
  auto refused = auth->getAccessToken();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::Cancelled) << refused.error().message;
  EXPECT_NE(refused.error().message.find("annul"), std::string::npos);
  EXPECT_NE(refused.error().message.find("refusé"), std::string::npos);
  EXPECT_TRUE(tokenRequests().empty());
  // An error redirect with another state (another page) does not end the sign-in.
  browser_.setFollow(false);
  auto pending = getAsync(*auth);
  const std::string state = waitForOpenedState(2);
  codes_.publish({"", std::string("other"), std::string("access_denied")});
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  codes_.publish({"", state, std::string("server_error")});
  auto failed = pending.get();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "Connexion Google échouée : server_error.");
}

// Fills `bytes` of this thread's stack below the caller with zeros, runs `during`, and tells
// whether the zeros are still all there: a write into a finished stack frame shows up here.
[[gnu::noinline]] bool stackStaysZeroWhile(const std::function<void()>& during) {
  constexpr size_t kBytes = 64 * 1024;
  volatile unsigned char probe[kBytes];
  for (size_t i = 0; i < kBytes; ++i) probe[i] = 0;
  during();
  for (size_t i = 0; i < kBytes; ++i) {
    if (probe[i] != 0) return false;
  }
  return true;
}

// A redirect whose delivery began while the sign-in waited (the channel had copied its handler)
// and whose handler runs after the sign-in ended must not write into the sign-in's stack frame.
TEST_F(DesktopDriveAuthTest, RedirectHandledAfterTheSignInEndedWritesIntoNoFinishedStackFrame) {
  browser_.setFollow(false);
  auto auth = makeAuth("", std::chrono::milliseconds(200));
  std::promise<void> signInEnded;
  std::shared_future<void> ended = signInEnded.get_future().share();
  std::promise<std::string> stateOpened;
  // Subscribed before the sign-in: called first, it holds the delivery until the sign-in ended.
  codes_.subscribe([ended](const OAuthRedirect&) { ended.wait(); });
  std::thread publisher([this, state = stateOpened.get_future().share()] { codes_.publish("4%2Flate", state.get()); });
  std::thread opened([this, &stateOpened] { stateOpened.set_value(waitForOpenedState()); });
  auto result = auth->getAccessToken();  // on this thread: its frames lie below this test's
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, ErrorKind::Timeout);
  opened.join();
  const bool untouched = stackStaysZeroWhile([&] {
    signInEnded.set_value();
    publisher.join();
  });
  EXPECT_TRUE(untouched);
  EXPECT_TRUE(tokenRequests().empty());
}

// Google rejects the cached access token (401) long before its expiry: the token is dropped, the
// refresh token redeemed, and the request sent once more; a second 401 is the caller's failure.
TEST_F(DesktopDriveAuthTest, DriveRejectingTheCachedTokenGetsANewTokenAndOneRetry) {
  ASSERT_TRUE(credentials_.save("rt", fake_.issueRefreshToken()).ok());
  auto auth = makeAuth();
  auth->setInteractiveAllowed(false);
  const std::string vault = fake_.addFolder("root", "Budget");
  const std::string metaId = fake_.addFile(vault, "meta.json", "{}");
  fake_.addFolder(vault, "Sous-dossier");
  GoogleDriveBackend drive(*auth, http_, vault, fake_.endpoints());

  // One request (a read), the parallel downloads of a whole-vault read, and the folder listing.
  auto rejectCachedToken = [&] { auth->setToken(CachedToken{"at-rejected", clock_.nowMillis() + 3'000'000}); };
  rejectCachedToken();
  auto meta = drive.read("meta.json");
  ASSERT_TRUE(meta.ok()) << meta.error().message;
  EXPECT_EQ(**meta, "{}");
  EXPECT_EQ(tokenRequests().size(), 1u);
  EXPECT_NE(auth->token()->value, "at-rejected");

  // The listings pass, the download of meta.json (changed by another device, so it is
  // downloaded again) is refused once.
  fake_.setContent(metaId, "{ }");
  fake_.failRequests("GET", "/files/" + metaId, 401, 1);
  auto files = drive.readAllFlat();
  ASSERT_TRUE(files.ok()) << files.error().message;
  ASSERT_TRUE(files->contains("meta.json"));
  EXPECT_EQ(*files->find("meta.json"), "{ }");
  EXPECT_EQ(tokenRequests().size(), 2u);

  rejectCachedToken();
  auto folders = GoogleDriveBackend::listFolders(*auth, http_, vault, fake_.endpoints());
  ASSERT_TRUE(folders.ok()) << folders.error().message;
  ASSERT_EQ(folders->size(), 1u);
  EXPECT_EQ(tokenRequests().size(), 3u);

  // Refused again with the new token: one retry only, then the failure passes out.
  fake_.clearRequests();
  fake_.failRequests("GET", "/drive/v3/files", 401);
  auto refused = drive.exists("absent.json");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::Unauthorized);
  EXPECT_EQ(fake_.driveRequests().size(), 2u);
  EXPECT_TRUE(browser_.opened().empty());
}

TEST_F(DesktopDriveAuthTest, BrowserThatCannotBeOpenedIsReported) {
  browser_.setFailure("Impossible d’ouvrir le navigateur : aucun programme");
  auto auth = makeAuth();
  auto result = auth->getAccessToken();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Impossible d’ouvrir le navigateur : aucun programme");
}

TEST_F(DesktopDriveAuthTest, NetworkFailureOfTheTokenEndpointPassesOutAndCachesNothing) {
  ASSERT_TRUE(credentials_.save("rt", "rt-x").ok());
  fake_.setClient("test-client", "");
  DesktopDriveAuth::Callbacks callbacks;
  callbacks.getRedirect = [] { return Result<std::string>(std::string("http://127.0.0.1:1")); };
  callbacks.loadRefresh = [this] { return credentials_.load("rt"); };
  callbacks.saveRefresh = [this](const std::string& t) { return credentials_.save("rt", t); };
  callbacks.openBrowser = [](const std::string&) { return Status::success(); };
  // Port 1 on the loopback: nothing listens there.
  DesktopDriveAuth auth({"test-client", "", fake_.authUrl(), "http://127.0.0.1:1/token"}, callbacks, http_, clock_,
                        codes_);
  auto result = auth.getAccessToken();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, ErrorKind::Network);
  EXPECT_EQ(result.error().message.find("rt-x"), std::string::npos);
  EXPECT_FALSE(auth.token().has_value());
}

}  // namespace
}  // namespace orvane
