// A Drive vault bound to the store, against the fake Google service: which syncs may open the
// browser sign-in. Only a person's action on Drive may; the start-up reopen and background syncs
// fail with the sign-in-needed error instead, and the retry of the sync banner signs in.
#include <gtest/gtest.h>

#include "common/Json.h"
#include "google/DesktopDriveAuth.h"
#include "google/DriveOperations.h"
#include "ledger/LedgerStore.h"
#include "platform/CredentialStore.h"
#include "platform/LoopbackListener.h"
#include "platform/ManualEventLoop.h"
#include "platform/SoupHttpClient.h"
#include "platform/SqliteDeviceStore.h"
#include "tests/google/FakeGoogle.h"
#include "tests/support/TempDir.h"
#include "tests/vault/BindingFakes.h"
#include "vault/DeviceCache.h"
#include "vault/DeviceSettings.h"
#include "vault/RecentStores.h"
#include "vault/VaultBinding.h"

namespace orvane {
namespace {

constexpr const char* kRefreshKey = "qz-drive-refresh-v2";

Transaction entry(const std::string& description) {
  Json j = Json::object();
  j["id"] = description;
  j["date"] = "2026-12-10";
  j["cycle"] = "2027-01";
  j["description"] = description;
  j["montant"] = -4.5;
  j["panier"] = "Besoin";
  j["sousCategorie"] = "Courses";
  j["updatedAt"] = "2026-12-10T10:00:00.000Z";
  return Transaction::fromJson(j);
}

// An authorization client that always gives the same token (to write a vault as another device).
class FixedAuth final : public DriveAuth {
 public:
  explicit FixedAuth(std::string token) : token_(std::move(token)) {}
  Result<std::string> getAccessToken() override { return token_; }

 private:
  std::string token_;
};

struct Device {
  Device(test::FakeGoogle& fake, HttpClient& http, OAuthCodeChannel& codes, std::uint16_t port,
         test::FollowingBrowser& browser)
      : database((dir.path() / "device.db").string(), 2, {"app", "bindings"}),
        cache(loop, database),
        store(loop, clock, cache, "this-device", [this](const std::string& line) { logLines.push_back(line); }),
        binding(store, cache, database, &settings, picker),
        drive(loop, http, clock, credentials, nullptr, codes,
              DriveHost{[port]() -> std::optional<std::uint16_t> { return port; },
                        [&browser](const std::string& url) { return browser.open(url); }},
              binding, store, database, config(fake)) {
    binding.setDriveHooks(drive.hooks());
  }

  static DriveOperationsConfig config(test::FakeGoogle& fake) {
    DriveOperationsConfig c;
    c.auth = {"test-client", "", fake.authUrl(), fake.tokenUrl(), std::chrono::seconds(20)};
    c.endpoints = fake.endpoints();
    return c;
  }

  // Runs the loop until `done` is true (worker jobs run on this thread and may wait for Google).
  void runUntil(const bool& done) {
    for (int i = 0; i < 1000 && !done; ++i) loop.runUntilIdle();
    EXPECT_TRUE(done);
  }

  test::TempDir dir;
  ManualEventLoop loop;
  ManualClock clock{1'797'000'000'000};
  SqliteDeviceDatabase database;
  DeviceCache cache;
  std::vector<std::string> logLines;
  LedgerStore store;
  test::MemorySettingsStore settings;
  test::FakeFolderPicker picker;
  InMemoryCredentialStore credentials;
  VaultBinding binding;
  DriveOperations drive;
};

class DriveBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.setClient("test-client", "");
    auto started = LoopbackListener::start([this](const LoopbackRedirect& r) { codes.publish(r.code, r.state); });
    ASSERT_TRUE(started.ok());
    listener = std::move(*started);
  }
  void TearDown() override { browser.join(); }

  // A vault that another device wrote into the folder.
  void makeVault(std::vector<Transaction> entries) {
    FixedAuth auth(fake.issueAccessToken());
    auto backend = std::make_shared<GoogleDriveBackend>(auth, http, folder, fake.endpoints());
    const VaultSnapshot seed = newVaultSnapshot(LedgerData{1, std::move(entries), defaultLedgerConfig(), {}}, "other",
                                                "2026-12-01T00:00:00.000Z");
    ASSERT_TRUE(VaultSync::create(backend, "other", VaultSeed::from(seed), "2026-12-01T00:00:00.000Z").ok());
  }
  std::vector<std::string> vaultDescriptions() {
    FixedAuth auth(fake.issueAccessToken());
    VaultSync engine(std::make_shared<GoogleDriveBackend>(auth, http, folder, fake.endpoints()), "reader");
    Result<VaultSnapshot> snap = engine.load();
    EXPECT_TRUE(snap.ok());
    std::vector<std::string> out;
    if (snap.ok()) {
      for (const auto& t : snap->transactions) out.emplace_back(t.description());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  test::FakeGoogle fake;
  const std::string folder = fake.addFolder("root", "Budget");
  SoupHttpClient http;
  OAuthCodeChannel codes;
  test::FollowingBrowser browser;
  std::unique_ptr<LoopbackListener> listener;
};

// The refresh token lapsed since the last run: the start-up reopen opens no browser and reports
// the sign-in-needed error; "Réessayer" (a refresh without `silent`) signs in once and syncs.
TEST_F(DriveBindingTest, RetryAfterALapsedSignInAtStartCanSignIn) {
  makeVault({entry("from-other")});
  Device d(fake, http, codes, listener->port(), browser);
  const StoreRef ref = StoreRef::drive(folder, "Budget");
  ASSERT_TRUE(d.credentials.save(kRefreshKey, "rt-lapsed").ok());
  ASSERT_TRUE(d.cache.saveBlocking(LedgerData{1, {entry("cached")}, defaultLedgerConfig(), {}}).ok());
  ASSERT_TRUE(addRecentStore(d.database, ref).ok());
  d.settings.values[kCacheKeyKey] = storeRefKey(ref);

  d.binding.init();
  d.loop.runUntilIdle();
  EXPECT_TRUE(browser.opened().empty());
  EXPECT_EQ(d.store.reopenError(), "drive: SILENT_AUTH_REQUIRED");
  EXPECT_TRUE(d.store.bound());

  bool retried = false;
  d.binding.refresh({}, [&] { retried = true; });
  d.runUntil(retried);
  EXPECT_EQ(browser.opened().size(), 1u);
  EXPECT_EQ(d.store.reopenError(), "");
  EXPECT_EQ(vaultDescriptions(), (std::vector<std::string>{"cached", "from-other"}));
  EXPECT_TRUE(d.credentials.load(kRefreshKey)->has_value());
}

// The refresh token is refused while a Drive vault is bound: the change hook's sync (the user
// added an expense) must not pop a browser up; it fails with the sign-in-needed error, which the
// banner shows, and a later successful sync clears the banner.
TEST_F(DriveBindingTest, BackgroundSyncNeverOpensTheBrowser) {
  Device d(fake, http, codes, listener->port(), browser);
  ASSERT_TRUE(d.credentials.save(kRefreshKey, fake.issueRefreshToken()).ok());
  d.binding.init();
  d.loop.runUntilIdle();
  bool opened = false;
  Status result = Error("not called");
  d.drive.openDriveAt(folder, "Budget", [&](Status s) {
    result = s;
    opened = true;
  });
  d.runUntil(opened);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(browser.opened().empty());

  d.clock.advance(2 * 3600 * 1000);  // the access token is stale
  fake.failRequests("POST", "/token", 400, 1, R"({"error":"invalid_grant"})");
  d.store.add(entry("dépense"));
  d.loop.advance(250);
  d.loop.runUntilIdle();
  EXPECT_TRUE(browser.opened().empty());
  EXPECT_EQ(d.store.reopenError(), "SILENT_AUTH_REQUIRED");
  ASSERT_FALSE(d.logLines.empty());
  EXPECT_TRUE(d.logLines.back().starts_with("Synchronisation échouée")) << d.logLines.back();

  d.store.add(entry("encore"));
  d.loop.advance(250);
  d.loop.runUntilIdle();
  EXPECT_TRUE(browser.opened().empty());
  EXPECT_EQ(d.store.reopenError(), "");
  EXPECT_EQ(vaultDescriptions(), (std::vector<std::string>{"dépense", "encore"}));
}

}  // namespace
}  // namespace orvane
