// The whole road of a Drive vault shared by two devices: sign-in through the browser seam, the
// loopback listener and the code exchange; a vault created in a Drive folder; a second device
// bound to the same folder; edits on both; both see both after syncs.
#include <gtest/gtest.h>

#include "common/Json.h"
#include "google/DriveOperations.h"
#include "ledger/LedgerStore.h"
#include "platform/CredentialStore.h"
#include "platform/FolderPicker.h"
#include "platform/LoopbackListener.h"
#include "platform/ManualEventLoop.h"
#include "platform/SoupHttpClient.h"
#include "platform/SqliteDeviceStore.h"
#include "tests/google/FakeGoogle.h"
#include "tests/support/TempDir.h"
#include "vault/DeviceCache.h"
#include "vault/RecentStores.h"
#include "vault/VaultBinding.h"

namespace orvane {
namespace {

class NoPicker final : public FolderPicker {
 public:
  void pickFolder(const std::string&, std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
};

Transaction entry(const std::string& description, double montant) {
  Json j = Json::object();
  j["date"] = "2026-12-10";
  j["cycle"] = "2027-01";
  j["description"] = description;
  j["montant"] = montant;
  j["panier"] = "Besoin";
  j["sousCategorie"] = "Courses";
  return Transaction::fromJson(j);
}

// One device: its own database, store, binding, credential store and authorization client.
struct Device {
  Device(const std::string& id, test::FakeGoogle& fake, HttpClient& http, OAuthCodeChannel& codes, std::uint16_t port,
         test::FollowingBrowser& browser)
      : database((dir.path() / "device.db").string(), 2, {"app", "bindings"}),
        cache(loop, database),
        store(loop, clock, cache, id),
        binding(store, cache, database, nullptr, picker),
        drive(loop, http, clock, credentials, nullptr, codes,
              DriveHost{[port]() -> std::optional<std::uint16_t> { return port; },
                        [&browser](const std::string& url) { return browser.open(url); }},
              binding, store, database, config(fake)) {
    binding.setDriveHooks(drive.hooks());
  }

  static DriveOperationsConfig config(test::FakeGoogle& fake) {
    DriveOperationsConfig c;
    c.auth = {"test-client", "", fake.authUrl(), fake.tokenUrl()};
    c.endpoints = fake.endpoints();
    return c;
  }

  template <typename T>
  T wait(std::function<void(std::function<void(T)>)> start) {
    std::optional<T> out;
    start([&out](T value) { out = std::move(value); });
    for (int i = 0; i < 1000 && !out; ++i) loop.runUntilIdle();
    EXPECT_TRUE(out.has_value());
    return std::move(*out);
  }

  std::vector<std::string> descriptions() const {
    std::vector<std::string> out;
    for (const auto& t : store.visibleTransactions()) out.emplace_back(t.description());
    std::sort(out.begin(), out.end());
    return out;
  }

  test::TempDir dir;
  ManualEventLoop loop;
  ManualClock clock{1'797'000'000'000};
  SqliteDeviceDatabase database;
  DeviceCache cache;
  LedgerStore store;
  NoPicker picker;
  InMemoryCredentialStore credentials;
  VaultBinding binding;
  DriveOperations drive;
};

class DriveRoadTest : public ::testing::Test {
 protected:
  void SetUp() override { fake.setClient("test-client", ""); }

  test::FakeGoogle fake;
  const std::string folder = fake.addFolder("root", "Budget");
  SoupHttpClient http;
  OAuthCodeChannel codes;
  test::FollowingBrowser browser;
};

TEST_F(DriveRoadTest, TwoDevicesShareOneDriveVaultAndSeeEachOthersEdits) {
  auto listener = LoopbackListener::start([this](const LoopbackRedirect& r) {
    codes.publish({r.code, r.state, r.error});
  });
  ASSERT_TRUE(listener.ok());

  Device a("device-a", fake, http, codes, (*listener)->port(), browser);
  Device b("device-b", fake, http, codes, (*listener)->port(), browser);

  // Device A signs in through the browser, browses, and creates the vault with its entry.
  Status connected = a.wait<Status>([&](auto done) { a.drive.connectDrive(done); });
  ASSERT_TRUE(connected.ok()) << connected.error().message;
  EXPECT_EQ(browser.opened().size(), 1u);
  EXPECT_TRUE(a.credentials.load("qz-drive-refresh-v2")->has_value());
  auto folders = a.wait<Result<std::vector<DriveFolder>>>([&](auto done) { a.drive.driveListFolders("root", done); });
  ASSERT_TRUE(folders.ok());
  ASSERT_EQ(folders->size(), 1u);
  EXPECT_EQ((*folders)[0].name, "Budget");
  auto hasPlan = a.wait<Result<bool>>([&](auto done) { a.drive.driveHasPlan(folder, done); });
  ASSERT_TRUE(hasPlan.ok());
  EXPECT_FALSE(*hasPlan);

  a.store.add(entry("pain", -2.5));
  Status opened = a.wait<Status>([&](auto done) { a.drive.openDriveAt(folder, "Budget", done); });
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  EXPECT_TRUE(a.store.bound());
  EXPECT_EQ(a.store.coffreName(), "Budget");
  EXPECT_TRUE(fake.itemAt(folder, ".orvane").has_value());
  EXPECT_TRUE(fake.itemAt(folder, "cycles/2027-01.json").has_value());
  EXPECT_EQ(listRecentStores(a.database)->front(), StoreRef::drive(folder, "Budget"));

  // Device B signs in on its own (open reaches the browser through the first Drive request) and
  // binds to the same folder: it finds the vault and takes A's entry.
  auto bHasPlan = b.wait<Result<bool>>([&](auto done) { b.drive.driveHasPlan(folder, done); });
  ASSERT_TRUE(bHasPlan.ok()) << bHasPlan.error().message;
  EXPECT_TRUE(*bHasPlan);
  EXPECT_EQ(browser.opened().size(), 2u);
  Status bOpened = b.wait<Status>([&](auto done) { b.drive.openDriveAt(folder, "Budget", done); });
  ASSERT_TRUE(bOpened.ok()) << bOpened.error().message;
  EXPECT_EQ(b.descriptions(), std::vector<std::string>{"pain"});

  // Edits on both, then syncs: B, A, B.
  b.clock.advance(1000);
  b.store.add(entry("loyer", -700));
  a.clock.advance(2000);
  a.store.add(entry("salaire", 2100));
  for (Device* d : {&b, &a, &b}) {
    Status synced = d->wait<Status>([&](auto done) { d->binding.syncNow(done); });
    ASSERT_TRUE(synced.ok()) << synced.error().message;
  }
  const std::vector<std::string> all{"loyer", "pain", "salaire"};
  EXPECT_EQ(a.descriptions(), all);
  EXPECT_EQ(b.descriptions(), all);
  browser.join();
}

TEST_F(DriveRoadTest, UnavailablePortAndFailedMarkerLookupReportAndCreateNothing) {
  Device a("device-a", fake, http, codes, 0, browser);

  Status noPort = a.wait<Status>([&](auto done) { a.drive.connectDrive(done); });
  ASSERT_FALSE(noPort.ok());
  EXPECT_EQ(noPort.error().message, "Port loopback OAuth indisponible — relancer l'application desktop.");
  EXPECT_TRUE(browser.opened().empty());

  // A token from an earlier run, then a marker lookup refused by Drive: nothing is created.
  ASSERT_TRUE(a.credentials.save("qz-drive-refresh-v2", fake.issueRefreshToken()).ok());
  fake.failRequests("GET", "/drive/v3/files", 401);
  Status refused = a.wait<Status>([&](auto done) { a.drive.openDriveAt(folder, "Budget", done); });
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(fake.childrenOf(folder).empty());
  EXPECT_FALSE(a.store.bound());
}

}  // namespace
}  // namespace orvane
