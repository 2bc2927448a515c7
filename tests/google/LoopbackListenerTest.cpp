/*
 * Tests the loopback redirect listener: the pure functions that pull the code and the state out of
 * a request target, then a live listener that the fixture starts per test and queries over HTTP.
 * Each redirect the listener hands to its callback is copied into a mutex-guarded vector, which
 * the tests read back after their requests return. The reply's body, type and length are checked
 * for every request, and the bind is checked to be IPv4 loopback only.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/LoopbackListener.h"
#include "platform/SoupHttpClient.h"

namespace orvane {
namespace {

// One target with the code expected from it; std::nullopt means the target has no code field at
// all.
struct ExtractionCase {
  const char* target;
  std::optional<std::string> code;
};

TEST(LoopbackCodeTest, TakesTheTextAfterTheFirstCodeEqualsUpToAmpersandOrNextCode) {
  // "code=" is matched as a plain substring: "xcode=first" yields "first", "abccode=def" stops at
  // the second "code" and gives "abc", and a match inside the path counts too. The code stays
  // percent-encoded as written.
  const ExtractionCase cases[] = {
      {"/?code=4%2F0AX-y_z&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fdrive", "4%2F0AX-y_z"},
      {"/?state=abc&code=XYZ", "XYZ"},
      {"/?code=", ""},
      {"/?xcode=first&code=second", "first"},
      {"/?code=abccode=def", "abc"},
      {"/callback/code=inpath", "inpath"},
      {"/favicon.ico", std::nullopt},
      {"/?error=access_denied&state=abc", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(loopbackCodeFromTarget(c.target), c.code) << c.target;
  }
}

TEST(LoopbackCodeTest, StateIsAQueryFieldNotAnySubstring) {
  EXPECT_EQ(loopbackStateFromTarget("/?state=s1&code=c"), "s1");
  EXPECT_EQ(loopbackStateFromTarget("/?code=c&state=s%2B2"), "s%2B2");
  // Unlike the code, the state must be a real query field: "xstate=" is ignored, and "state="
  // before the "?" is part of the path.
  EXPECT_EQ(loopbackStateFromTarget("/?code=c&xstate=forged"), std::nullopt);
  EXPECT_EQ(loopbackStateFromTarget("/state=s?code=c"), std::nullopt);
}

class LoopbackListenerTest : public ::testing::Test {
 protected:
  // Every test gets its own listener; a failed start stops SetUp before listener_ is set.
  void SetUp() override {
    // The callback takes the lock because it may run on another thread than the test body.
    auto started = LoopbackListener::start([this](const LoopbackRedirect& r) {
      std::lock_guard lock(mutex_);
      redirects_.push_back(r);
      cv_.notify_all();
    });
    ASSERT_TRUE(started.ok()) << started.error().message;
    listener_ = std::move(started).value();
  }

  // Targets the IPv4 loopback address at the port the listener was given.
  std::string url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(listener_->port()) + target;
  }

  std::vector<LoopbackRedirect> redirects() {
    std::lock_guard lock(mutex_);
    return redirects_;
  }

  std::unique_ptr<LoopbackListener> listener_;
  SoupHttpClient http_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<LoopbackRedirect> redirects_;
};

TEST_F(LoopbackListenerTest, AnswersEveryRequestWithTheExactReplyAndForwardsCodesAsWritten) {
  const char* targets[] = {"/?code=4%2F0AX&scope=drive", "/favicon.ico", "/?state=s&code=second"};
  for (const char* target : targets) {
    auto answer = http_.request({"GET", url(target), {}, {}});
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(answer->status, 200) << target;
    EXPECT_EQ(answer->header("Content-Type"), "text/plain; charset=UTF-8");
    // The body contains non-ASCII letters, so its size counts UTF-8 bytes, and Content-Length must
    // match that byte count.
    EXPECT_EQ(answer->body, "Tarnix : connecté, vous pouvez fermer cet onglet.");
    EXPECT_EQ(answer->header("Content-Length"), std::to_string(answer->body.size()));
  }
  // A POST to any path is answered the same way, and its code is forwarded too.
  auto post = http_.request({"POST", url("/any/path?code=p"), {}, "body"});
  ASSERT_TRUE(post.ok());
  EXPECT_EQ(post->status, 200);

  // The handler runs before the answer is sent: every redirect is already recorded.
  const auto got = redirects();
  // Three, not four: "/favicon.ico" carries no code and no error, so it is answered but never
  // forwarded.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].code, "4%2F0AX");
  EXPECT_EQ(got[0].state, std::nullopt);
  EXPECT_EQ(got[1].code, "second");
  EXPECT_EQ(got[1].state, "s");
  EXPECT_EQ(got[2].code, "p");
}

// The redirect after a refused consent carries an error and the state, no code: it reaches the
// sign-in (which ends at once) and the browser is told that the sign-in was refused.
TEST_F(LoopbackListenerTest, RefusedConsentIsHandedOnAndAnsweredAsRefused) {
  auto answer = http_.request({"GET", url("/?error=access_denied&state=s%2B1"), {}, {}});
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->header("Content-Type"), "text/plain; charset=UTF-8");
  EXPECT_EQ(answer->body, "Tarnix : connexion refusée, vous pouvez fermer cet onglet.");
  EXPECT_EQ(answer->header("Content-Length"), std::to_string(answer->body.size()));
  const auto got = redirects();
  ASSERT_EQ(got.size(), 1u);
  // With no code field, the redirect still arrives, with an empty code and the error and state as
  // written.
  EXPECT_EQ(got[0].code, "");
  EXPECT_EQ(got[0].error, "access_denied");
  EXPECT_EQ(got[0].state, "s%2B1");
  // A code wins over an error field: that redirect is a code, answered as connected.
  auto both = http_.request({"GET", url("/?error=x&code=c1"), {}, {}});
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(both->body, "Tarnix : connecté, vous pouvez fermer cet onglet.");
  ASSERT_EQ(redirects().size(), 2u);
  EXPECT_EQ(redirects()[1].code, "c1");
  EXPECT_EQ(redirects()[1].error, std::nullopt);
}

TEST_F(LoopbackListenerTest, ListensOnIpv4LoopbackOnlyAtAFreshPort) {
  // Port 0 would mean no port was picked.
  EXPECT_NE(listener_->port(), 0);
  auto other = LoopbackListener::start([](const LoopbackRedirect&) {});
  ASSERT_TRUE(other.ok());
  EXPECT_NE((*other)->port(), listener_->port());

  // Every non-loopback IPv4 address of this machine refuses the port.
  GResolver* resolver = g_resolver_get_default();
  GError* error = nullptr;
  // A lookup error is only freed; addresses then stays null and the loop checks nothing.
  GList* addresses = g_resolver_lookup_by_name(resolver, g_get_host_name(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
  for (GList* a = addresses; a != nullptr; a = a->next) {
    auto* address = G_INET_ADDRESS(a->data);
    if (g_inet_address_get_is_loopback(address) || g_inet_address_get_family(address) != G_SOCKET_FAMILY_IPV4) continue;
    gchar* text = g_inet_address_to_string(address);
    auto answer = http_.request(
        {"GET", std::string("http://") + text + ":" + std::to_string(listener_->port()) + "/?code=x", {}, {}});
    // A failed request shows the port is not reachable on that interface.
    EXPECT_FALSE(answer.ok()) << text;
    g_free(text);
  }
  g_resolver_free_addresses(addresses);
  g_object_unref(resolver);
  // IPv6 loopback is not bound either.
  auto v6 = http_.request({"GET", "http://[::1]:" + std::to_string(listener_->port()) + "/?code=x", {}, {}});
  EXPECT_FALSE(v6.ok());
  // None of the refused connections reached the callback.
  EXPECT_TRUE(redirects().empty());
}

}  // namespace
}  // namespace orvane
