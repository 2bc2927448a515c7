// The bridge's core commands as the page reaches them, through the table, on the services the
// desktop host builds (real SQLite in a temporary folder, a real local vault, the fake Google
// service on 127.0.0.1), and the page's typed list of commands kept equal to the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "ledger/Time.h"
#include "platform/CredentialStore.h"
#include "platform/LoopbackListener.h"
#include "platform/ManualEventLoop.h"
#include "platform/SoupHttpClient.h"
#include "platform/SqliteDeviceStore.h"
#include "tests/google/FakeGoogle.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/vault/BindingFakes.h"
#include "ui/AutomationCommands.h"
#include "ui/DriveCommands.h"
#include "ui/ExportCommands.h"
#include "ui/FoundationCommands.h"
#include "ui/Screens.h"
#include "ui/StoreCommands.h"
#include "ui/VaultCommands.h"
#include "vault/DeviceCache.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

class RecordingOpener final : public BrowserOpener {
 public:
  void open(const std::string& url, std::function<void(Status)> done) override {
    urls.push_back(url);
    done(Status::success());
  }
  std::vector<std::string> urls;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The names of the page's typed list: the members of every interface named "...Commands" in
// protocol.ts and in the screens' protocol files.
std::set<std::string> protocolCommandNames() {
  const fs::path web = fs::path(ORVANE_SOURCE_DIR) / "ui" / "web" / "src";
  std::vector<fs::path> files{web / "protocol.ts"};
  for (const auto& entry : fs::recursive_directory_iterator(web / "screens"))
    if (entry.path().filename() == "protocol.ts") files.push_back(entry.path());
  const std::regex open(R"(^export interface \w*Commands\b.*)");
  const std::regex member(R"re(^  "?([A-Za-z_.]+)"?\??: )re");
  std::set<std::string> names;
  for (const auto& file : files) {
    std::istringstream lines(slurp(file));
    bool header = false;  // inside "export interface ...Commands" before its "{"
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (!inside) {
        header = header || std::regex_match(line, open);
        inside = header && line.find('{') != std::string::npos;
        if (inside) header = false;
      } else if (line.rfind('}', 0) == 0) {
        inside = false;
      } else if (std::regex_search(line, m, member)) {
        names.insert(m[1]);
      }
    }
  }
  return names;
}

class BridgeCommandsTest : public ::testing::Test {
 protected:
  BridgeCommandsTest()
      : database((dir.path() / "device.db").string(), 2, {"app", "bindings"}),
        cache(loop, database),
        store(loop, clock, cache, "device-a"),
        binding(store, cache, database, &settings, folders),
        drive(loop, http, clock, credentials, &settings, codes,
              DriveHost{[this]() -> std::optional<std::uint16_t> { return port; },
                        [this](const std::string& url) { return browser.open(url); }},
              binding, store, database, driveConfig()),
        downloads((dir.path() / "Téléchargements").string()) {
    fake.setClient("test-client", "");
    binding.setDriveHooks(drive.hooks());
    installFoundationCommands(table, opener);
    installStoreCommands(table, store);
    installVaultCommands(table, binding, database, loop);
    installExportCommands(table, store, binding, downloads);
    installDriveCommands(table, drive);
    installAutomationCommands(table, folders, files, sink);
    screens.install(table);
  }

  DriveOperationsConfig driveConfig() {
    DriveOperationsConfig c;
    c.auth = {"test-client", "", fake.authUrl(), fake.tokenUrl()};
    c.endpoints = fake.endpoints();
    return c;
  }

  // Dispatches through the table and runs the loop until the answer came.
  Result<Json> call(const std::string& name, const Json& args = Json::object()) {
    reached.insert(name);
    std::optional<Result<Json>> answer;
    table.dispatch(name, args, [&](Result<Json> r) { answer.emplace(std::move(r)); });
    for (int i = 0; i < 2000 && !answer; ++i) loop.runUntilIdle();
    EXPECT_TRUE(answer.has_value()) << name << " has not answered";
    if (!answer) return Error(ErrorKind::Failed, "pas de réponse");
    return std::move(*answer);
  }

  test::TempDir dir;
  test::FakeGoogle fake;
  ManualEventLoop loop;
  ManualClock clock{1'797'000'000'000};
  SqliteDeviceDatabase database;
  DeviceCache cache;
  LedgerStore store;
  test::MemorySettingsStore settings;
  test::FakeFolderPicker gtkFolders;
  PresetFolderPicker folders{gtkFolders};
  test::FakeFilePicker gtkFiles;
  PresetFilePicker files{gtkFiles};
  VaultBinding binding;
  SoupHttpClient http;
  OAuthCodeChannel codes;
  InMemoryCredentialStore credentials;
  test::FollowingBrowser browser;
  std::optional<std::uint16_t> port;
  DriveOperations drive;
  FolderDownloads downloads;
  RecordingOpener opener;
  test::RecordingSink sink;
  Screens screens{ScreenServices{loop, clock, store, binding, drive, database, &settings, downloads, folders, files},
                  sink};
  CommandTable table;
  std::set<std::string> reached;
};

TEST_F(BridgeCommandsTest, ThePagesTypedListNamesExactlyTheTablesCommands) {
  std::set<std::string> cpp;
  for (const auto& name : table.names()) cpp.insert(name);
  std::set<std::string> page = protocolCommandNames();
  // The core commands and every screen's intents ("<screen>.<verb>", installed by Screens).
  EXPECT_EQ(cpp, page);
}

TEST_F(BridgeCommandsTest, EveryCoreCommandWorksThroughTheTable) {
  // Foundation.
  auto info = call("app_info");
  ASSERT_TRUE(info.ok());
  EXPECT_FALSE((*info)["version"].get<std::string>().empty());
  ASSERT_TRUE(call("open_url", {{"url", "https://example.org/aide"}}).ok());
  EXPECT_FALSE(call("open_url", {{"url", "file:///etc/passwd"}}).ok());
  EXPECT_EQ(opener.urls, std::vector<std::string>{"https://example.org/aide"});
  EXPECT_TRUE(call("frame_painted", {{"at", 1797000000123.5}}).ok());
  EXPECT_FALSE(call("frame_painted").ok());

  // A local vault: a cancelled choice changes nothing; the preset answer of the window tests
  // is taken once; the vault is then listed as recent.
  ASSERT_TRUE(call("vault_open_local").ok());
  EXPECT_FALSE(store.bound());
  const fs::path vaultDir = dir.path() / "Budget";
  fs::create_directories(vaultDir);
  ASSERT_TRUE(call("automation_pick_folder", {{"path", vaultDir.string()}}).ok());
  auto opened = call("vault_open_local");
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  EXPECT_TRUE(store.bound());
  EXPECT_TRUE(fs::exists(vaultDir / ".orvane"));
  EXPECT_EQ(gtkFolders.titles.size(), 1u) << "the preset answer shows no chooser";
  auto recent = call("vault_recent");
  ASSERT_TRUE(recent.ok());
  ASSERT_EQ(recent->size(), 1u);
  EXPECT_EQ((*recent)[0]["name"], "Budget");

  // The store's commands and a sync into the vault.
  auto added = call("store_add", {{"date", "2026-12-10"},
                                  {"description", "Pain"},
                                  {"montant", -2.5},
                                  {"panier", "Besoin"},
                                  {"sousCategorie", "Courses"}});
  ASSERT_TRUE(added.ok()) << added.error().message;
  ASSERT_TRUE(call("vault_sync_now").ok());
  EXPECT_FALSE(fs::is_empty(vaultDir / "cycles"));
  ASSERT_TRUE(call("vault_refresh", {{"silent", true}}).ok());
  ASSERT_TRUE(call("store_state").ok());
  ASSERT_EQ(call("store_transactions")->size(), 1u);
  ASSERT_TRUE(call("figures").ok());

  // Exports land in the download folder under their fixed names; the backup imports back.
  auto backup = call("ledger_export_json");
  ASSERT_TRUE(backup.ok()) << backup.error().message;
  EXPECT_EQ(fs::path((*backup)["path"].get<std::string>()).filename(), "tarnix-" + todayDate(clock) + ".json");
  auto csv = call("transactions_export_csv");
  ASSERT_TRUE(csv.ok());
  EXPECT_NE(slurp((*csv)["path"].get<std::string>()).find("Pain"), std::string::npos);
  ASSERT_TRUE(call("store_remove", {{"id", (*added)["id"]}}).ok());
  EXPECT_TRUE(store.visibleTransactions().empty());
  EXPECT_FALSE(call("ledger_import_json", {{"text", "pas du JSON"}}).ok());
  auto imported = call("ledger_import_json", {{"text", slurp((*backup)["path"].get<std::string>())}});
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  EXPECT_EQ(store.visibleTransactions().size(), 1u);

  // Leave and come back through the recent list.
  ASSERT_TRUE(call("vault_switch").ok());
  EXPECT_FALSE(store.bound());
  EXPECT_FALSE(call("vault_bind", {{"ref", Json::object()}}).ok());
  ASSERT_TRUE(call("vault_bind", {{"ref", (*recent)[0]}}).ok());
  EXPECT_TRUE(store.bound());

  // Views and the test switch's emit.
  EXPECT_FALSE(call("view_open", {{"screen", "nulle-part"}}).ok());
  ASSERT_TRUE(call("view_close", {{"screen", "nulle-part"}}).ok());
  ASSERT_TRUE(call("automation_emit", {{"name", "essai"}, {"payload", 3}}).ok());
  EXPECT_EQ(sink.named("essai"), std::vector<Json>{Json(3)});
  // The preset file is answered once without a chooser; the next pick shows one.
  ASSERT_TRUE(call("automation_pick_file", {{"path", "/tmp/releve.csv"}}).ok());
  std::vector<std::optional<std::string>> picked;
  auto record = [&picked](std::optional<std::string> path) { picked.push_back(std::move(path)); };
  files.pickFile("Relevé", FileFilter{}, record);
  files.pickFile("Relevé", FileFilter{}, record);
  EXPECT_EQ(picked, (std::vector<std::optional<std::string>>{"/tmp/releve.csv"}));
  EXPECT_EQ(gtkFiles.opened, 1);

  // Drive: no port yet, then sign-in through the browser, browse, find no vault, create one.
  EXPECT_FALSE(call("oauth_loopback_port").ok());
  auto listener = LoopbackListener::start([this](const LoopbackRedirect& r) { codes.publish(r.code, r.state); });
  ASSERT_TRUE(listener.ok());
  port = (*listener)->port();
  EXPECT_EQ(call("oauth_loopback_port").value(), Json(*port));
  auto connected = call("drive_connect");
  ASSERT_TRUE(connected.ok()) << connected.error().message;
  const std::string folder = fake.addFolder("root", "Partagé");
  auto listed = call("drive_list_folders");
  ASSERT_TRUE(listed.ok()) << listed.error().message;
  EXPECT_EQ(*listed, (Json::array({{{"id", folder}, {"name", "Partagé"}}})));
  EXPECT_EQ(call("drive_has_plan", {{"folderId", folder}}).value(), Json(false));
  auto atDrive = call("drive_open_at", {{"folderId", folder}, {"name", "Partagé"}});
  ASSERT_TRUE(atDrive.ok()) << atDrive.error().message;
  EXPECT_EQ(store.coffreName(), "Partagé");
  EXPECT_TRUE(fake.itemAt(folder, ".orvane").has_value());
  ASSERT_TRUE(call("drive_cancel_sign_in").ok());
  browser.join();

  // Screens' intents are reached by their view models' own tests.
  for (const auto& name : table.names()) {
    if (name.find('.') != std::string::npos) continue;
    EXPECT_TRUE(reached.count(name)) << name << " is reached by no test";
  }
}

}  // namespace
}  // namespace orvane
