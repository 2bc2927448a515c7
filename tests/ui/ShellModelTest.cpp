// The shell's view model: which content fills the window, the frame's texts, the theme and the
// focus rule on virtual time.
#include <gtest/gtest.h>

#include <map>

#include "ledger/ReconcileItem.h"
#include "platform/ManualEventLoop.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ShellModel.h"

namespace orvane {
namespace {

// In-memory settings for the tests. While `failing` is set, every set returns an error and writes
// nothing, so `values` keeps its old contents.
class MemorySettings final : public SettingsStore {
 public:
  // An absent key gives nullopt; readStoredTheme turns that into "dark", as checked in the theme
  // test.
  std::optional<std::string> get(const std::string& key) override {
    auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  Status set(const std::string& key, const std::string& value) override {
    if (failing) return Error(ErrorKind::Failed, "disque plein");
    values[key] = value;
    return {};
  }
  Status remove(const std::string& key) override {
    values.erase(key);
    return {};
  }
  std::map<std::string, std::string> values;
  bool failing = false;
};

class ShellModelTest : public ::testing::Test {
 protected:
  // The model's "shell.*" intents are installed in the constructor body, once every member exists,
  // so each test can run them through test::callNow.
  ShellModelTest() { model.install(table); }

  // Each refresh request pushes its silent flag (true for silent, false for interactive) and each
  // store switch bumps the counter, so the tests can check both how many refreshes there were and
  // which kind.
  ShellActions actions() {
    return ShellActions{[this](bool silent) { refreshes.push_back(silent); }, [this] { ++switches; }};
  }

  ManualEventLoop loop;
  ManualClock clock{1741000000000};
  test::NullCache cache;
  LedgerStore store{loop, clock, cache, "dev"};
  MemorySettings settings;
  std::vector<bool> refreshes;
  int switches = 0;
  // Members are initialised in declaration order, so `settings`, `refreshes` and `switches`
  // already exist when the model takes the settings' address and the callbacks that capture this.
  ShellModel model{store, loop, &settings, actions()};
  CommandTable table;
};

// The rows cover each branch. Reopening means loading with its own text, even when ready. Not
// ready means loading. Ready and bound gives the frame whatever the drive flag. Ready and unbound
// gives the chooser, or the drive browser when the flag is set.
TEST_F(ShellModelTest, ContentFollowsReadyReopeningBoundAndTheDriveFlag) {
  struct Case {
    bool ready, reopening, bound, drive;
    const char* content;
    const char* loadingText;
  };
  const Case cases[] = {
      {false, false, false, false, "loading", "Chargement…"},
      {false, false, true, false, "loading", "Chargement…"},
      {true, true, true, false, "loading", "Ouverture de votre coffre…"},
      {false, true, false, false, "loading", "Ouverture de votre coffre…"},
      {true, false, true, false, "frame", "Chargement…"},
      {true, false, true, true, "frame", "Chargement…"},
      {true, false, false, false, "chooser", "Chargement…"},
      {true, false, false, true, "drive", "Chargement…"},
  };
  for (const Case& c : cases) {
    store.setBound(c.bound);  // a change of `bound` closes the browser: set the flag after it
    store.setReady(c.ready);
    store.setReopening(c.reopening);
    model.setDriveShown(c.drive);
    const Json view = model.view();
    // The streamed flags name the failing row. For example, "1001" is ready, not reopening,
    // unbound, drive shown.
    EXPECT_EQ(view["content"], c.content) << c.ready << c.reopening << c.bound << c.drive;
    EXPECT_EQ(view["loadingText"], c.loadingText) << c.ready << c.reopening << c.bound << c.drive;
  }
}

// setReady leaves the drive flag alone, but each change of bound clears it. After binding and then
// unbinding, the ready store shows the chooser and not the drive browser.
TEST_F(ShellModelTest, BindingOrLeavingAVaultClosesTheDriveBrowser) {
  store.setReady(true);
  model.setDriveShown(true);
  store.setBound(true);
  store.setBound(false);
  EXPECT_EQ(model.view()["content"], "chooser");
}

// Two focus events in one turn give a single silent refresh. The next one passes only once 4000 ms
// of virtual time have gone: nothing at 3999 ms, a second refresh at 4000 ms.
TEST_F(ShellModelTest, FocusEventsGiveOneSilentRefreshPer4000Ms) {
  ASSERT_TRUE(test::callNow(table, "shell.focus").ok());
  ASSERT_TRUE(test::callNow(table, "shell.focus").ok());  // focus and visibility together
  EXPECT_EQ(refreshes, std::vector<bool>{true});
  loop.advance(3999);
  model.focusGained();
  EXPECT_EQ(refreshes.size(), 1u);
  loop.advance(1);
  model.focusGained();
  EXPECT_EQ(refreshes, (std::vector<bool>{true, true}));
  loop.advance(10000);
  model.focusGained();
  EXPECT_EQ(refreshes.size(), 3u) << "a quiet window after a long pause passes at once";
}

// The periodic refresh runs every 300000 ms only while a vault is bound, and time spent unbound
// does not count. After binding, 299999 ms gives nothing and one more ms gives the first refresh.
// Three more periods add three, for four in all. Unbinding stops them.
TEST_F(ShellModelTest, ASilentRefreshEveryFiveMinutesWhileAVaultIsBound) {
  store.setReady(true);
  loop.advance(5 * 60 * 1000);
  EXPECT_TRUE(refreshes.empty()) << "no vault bound: nothing to sync";
  store.setBound(true);
  loop.advance(5 * 60 * 1000 - 1);
  EXPECT_TRUE(refreshes.empty());
  loop.advance(1);
  EXPECT_EQ(refreshes, std::vector<bool>{true}) << "silent: never opens a sign-in";
  loop.advance(3 * 5 * 60 * 1000);
  EXPECT_EQ(refreshes, (std::vector<bool>{true, true, true, true}));
  store.setBound(false);
  loop.advance(5 * 60 * 1000);
  EXPECT_EQ(refreshes.size(), 4u);
}

TEST_F(ShellModelTest, RefreshControlsBannerAndBadgeFollowTheStore) {
  store.setReady(true);
  store.setBound(true);
  Json view = model.view();
  EXPECT_EQ(view["vaultName"], "Orvane");
  EXPECT_EQ(view["refreshLabel"], "Rafraîchir");
  EXPECT_TRUE(view["banner"].is_null());
  EXPECT_EQ(view["pendingBadge"], "");
  // The fourth tab is the statement check, id "import", labelled "Contrôle" in both its long and
  // short forms.
  ASSERT_EQ(view["tabs"].size(), 4u);
  EXPECT_EQ(view["tabs"][3], (Json{{"id", "import"}, {"label", "Contrôle"}, {"short", "Contrôle"}}));

  ASSERT_TRUE(test::callNow(table, "shell.refresh").ok());
  EXPECT_EQ(refreshes, std::vector<bool>{false}) << "the refresh button is interactive";

  store.setCoffreName("Budget");
  store.setSyncing(true);
  store.setReopenError("SILENT_AUTH_REQUIRED");
  // Three items are unresolved and one has resolvedAt. Only the unresolved ones count toward the
  // badge, giving "3".
  std::vector<ReconcileItem> items;
  for (const char* id : {"a", "b", "c"})
    items.push_back(ReconcileItem::fromJson(Json{{"id", id}, {"type", "missing-app"}}));
  items.push_back(ReconcileItem::fromJson(Json{{"id", "d"}, {"type", "missing-app"}, {"resolvedAt", "2025-01-01"}}));
  store.setReconcileItems(items);
  view = model.view();
  EXPECT_EQ(view["vaultName"], "Budget");
  EXPECT_EQ(view["refreshLabel"], "Synchronisation…");
  EXPECT_EQ(view["pendingBadge"], "3");
  // While a sync runs, the banner's retry is disabled and relabelled. The message adds a reconnect
  // hint to the silent-auth error code.
  EXPECT_EQ(view["banner"], (Json{{"message",
                                   "Synchronisation : SILENT_AUTH_REQUIRED — reconnexion Google nécessaire : cliquez "
                                   "sur Réessayer"},
                                  {"retryLabel", "Synchro…"},
                                  {"retryDisabled", true}}));
  ASSERT_TRUE(test::callNow(table, "shell.refresh").ok());
  // A refresh asked for during a sync is dropped, so the count stays at one.
  EXPECT_EQ(refreshes.size(), 1u) << "no refresh while a sync runs";

  store.setSyncing(false);
  store.setReopenError("Réouverture : sync timeout");
  // A reopen timeout gets the 20 s explanation appended, and explainVaultMessage returns unknown
  // messages as they are.
  EXPECT_EQ(model.view()["banner"]["message"], "Synchronisation : Réouverture : sync timeout — pas de réponse en 20 s");
  EXPECT_EQ(explainVaultMessage("Dossier introuvable", true), "Dossier introuvable");

  ASSERT_TRUE(test::callNow(table, "shell.switch_store").ok());
  EXPECT_EQ(switches, 1);
}

// Only the exact strings "light" and "dark" are taken from storage. Case changes, a malformed
// value, the empty string, an absent key and a null store all give "dark".
TEST_F(ShellModelTest, ThemeIsReadStoredAndAnnounced) {
  for (auto [stored, expected] : std::vector<std::pair<const char*, const char*>>{
           {"light", "light"}, {"dark", "dark"}, {"Light", "dark"}, {"\xff{", "dark"}, {"", "dark"}}) {
    settings.values[kThemeKey] = stored;
    EXPECT_EQ(readStoredTheme(&settings), expected) << stored;
  }
  settings.values.clear();
  EXPECT_EQ(readStoredTheme(&settings), "dark");
  EXPECT_EQ(readStoredTheme(nullptr), "dark");
  EXPECT_EQ(model.view()["theme"], "dark");

  std::vector<std::string> announced;
  model.onThemeChanged([&](const std::string& theme) { announced.push_back(theme); });
  // A valid theme is written to settings, shown in the view and announced once to the listener.
  ASSERT_TRUE(test::callNow(table, "shell.set_theme", Json{{"theme", "light"}}).ok());
  EXPECT_EQ(settings.values[kThemeKey], "light");
  EXPECT_EQ(model.view()["theme"], "light");
  EXPECT_EQ(announced, std::vector<std::string>{"light"});

  // An unknown theme is refused with a French message, and the current theme stays "light".
  auto bad = test::callNow(table, "shell.set_theme", Json{{"theme", "sepia"}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "Thème inconnu : sepia");
  EXPECT_EQ(model.theme(), "light");

  settings.failing = true;  // the theme still changes for this run
  ASSERT_TRUE(test::callNow(table, "shell.set_theme", Json{{"theme", "dark"}}).ok());
  EXPECT_EQ(model.theme(), "dark");
  // The failing store wrote nothing, so the stored value is still the earlier "light" while the
  // model shows "dark".
  EXPECT_EQ(settings.values[kThemeKey], "light");
}

}  // namespace
}  // namespace orvane
