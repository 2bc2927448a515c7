// The vault chooser's view model: one busy action at a time, cancels that show nothing, the
// recent vaults' texts and the diagnostic of the automatic reopen.
#include <gtest/gtest.h>

#include "platform/ManualEventLoop.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ChooserModel.h"

namespace orvane {
namespace {

// Drives ChooserModel through its installed intents with fake actions that log into calls and park
// their completion in pending, so each action stays under way until finish ends it.
class ChooserModelTest : public ::testing::Test {
 protected:
  ChooserModelTest() { model.install(table); }

  // Only the Done-taking actions keep a callback; cancelSignIn and showDrive just log, and
  // listRecent answers at once with whatever recent holds when it is called.
  ChooserActions actions() {
    ChooserActions a;
    a.openLocal = [this](ChooserActions::Done done) {
      calls.push_back("local");
      pending = std::move(done);
    };
    a.connectDrive = [this](ChooserActions::Done done) {
      calls.push_back("drive");
      pending = std::move(done);
    };
    a.cancelSignIn = [this] { calls.push_back("cancel"); };
    a.bind = [this](const StoreRef& ref, ChooserActions::Done done) {
      calls.push_back("bind " + storeRefKey(ref));
      pending = std::move(done);
    };
    a.listRecent = [this](auto done) { done(recent); };
    a.showDrive = [this] { calls.push_back("show drive"); };
    return a;
  }

  // Ends the action under way.
  void finish(Status status) {
    // A moved-from std::function is not guaranteed to be empty, so pending is cleared explicitly
    // before the callback runs.
    auto done = std::move(pending);
    pending = nullptr;
    // Fails the test if no action is waiting.
    ASSERT_TRUE(done);
    done(std::move(status));
  }

  ManualEventLoop loop;
  ManualClock clock{1741000000000};
  test::NullCache cache;
  LedgerStore store{loop, clock, cache, "dev"};
  std::vector<std::string> calls;
  ChooserActions::Done pending;
  Result<std::vector<StoreRef>> recent = std::vector<StoreRef>{};
  // The actions capture this and use calls, pending and recent, which are declared above and so
  // are built before the model.
  ChooserModel model{store, actions()};
  CommandTable table;
};

TEST_F(ChooserModelTest, OneActionAtATimeAndCancelsShowNoError) {
  model.opened();
  ASSERT_TRUE(test::callNow(table, "chooser.open_local").ok());
  Json view = model.view();
  EXPECT_EQ(view["busy"], "local");
  EXPECT_EQ(view["disabled"], true);
  EXPECT_EQ(view["localLabel"], "Ouverture…");
  EXPECT_EQ(view["driveLabel"], "Connecter Drive");
  ASSERT_TRUE(test::callNow(table, "chooser.connect_drive").ok());
  // The table accepts the second intent, but the drive action is not called while the local one is
  // busy.
  EXPECT_EQ(calls, std::vector<std::string>{"local"}) << "a second action waits for the first";

  finish(Error(ErrorKind::Cancelled, "Choix du dossier annulé"));
  view = model.view();
  EXPECT_EQ(view["busy"], "");
  EXPECT_EQ(view["disabled"], false);
  EXPECT_EQ(view["error"], "") << "a cancel shows nothing";

  ASSERT_TRUE(test::callNow(table, "chooser.open_local").ok());
  finish(Error(ErrorKind::Failed, "Dossier illisible : /x"));
  EXPECT_EQ(model.view()["error"], "Dossier illisible : /x");

  // The next action clears the error; a sign-in waiting for the browser can be given up.
  ASSERT_TRUE(test::callNow(table, "chooser.connect_drive").ok());
  view = model.view();
  EXPECT_EQ(view["error"], "");
  EXPECT_EQ(view["driveLabel"], "Connexion…");
  EXPECT_EQ(view["canCancelSignIn"], true);
  ASSERT_TRUE(test::callNow(table, "chooser.cancel_sign_in").ok());
  finish(Error(ErrorKind::Cancelled, "Connexion Google annulée."));
  EXPECT_EQ(model.view()["error"], "");
  EXPECT_EQ(model.view()["canCancelSignIn"], false);

  ASSERT_TRUE(test::callNow(table, "chooser.connect_drive").ok());
  finish(Status::success());
  // A successful Drive connection is followed by showDrive; each cancelled or failed action is
  // logged once, when it starts.
  EXPECT_EQ(calls, (std::vector<std::string>{"local", "local", "drive", "cancel", "drive", "show drive"}));
  ASSERT_TRUE(test::callNow(table, "chooser.cancel_sign_in").ok());
  // With no sign-in waiting, cancel_sign_in reaches no action, so calls gains nothing.
  EXPECT_EQ(calls.back(), "show drive") << "nothing to cancel when no sign-in waits";
}

TEST_F(ChooserModelTest, CancelMessagesMatchAnyCase) {
  for (const char* text : {"annulé", "Connexion Google ANNULÉE.", "User cancelled", "CANCEL"}) {
    // Each accepted text contains annul or cancel in some letter case; the rejected ones do not.
    EXPECT_TRUE(isCancelMessage(text)) << text;
  }
  for (const char* text : {"", "Refusé", "cance l", "Dossier illisible"}) EXPECT_FALSE(isCancelMessage(text)) << text;
}

TEST_F(ChooserModelTest, RecentVaultsAreReadEachTimeTheChooserShows) {
  recent = std::vector<StoreRef>{StoreRef::local("/home/ana/Budget/"), StoreRef::drive("F1", "Plan commun"),
                                 StoreRef::local("/")};
  model.opened();
  Json list = model.view()["recent"];
  ASSERT_EQ(list.size(), 3u);
  // A local title is the last folder name with the trailing slash ignored, and the key is the kind
  // and the path joined by a colon.
  EXPECT_EQ(list[0], (Json{{"key", "local:/home/ana/Budget/"},
                           {"kind", "local"},
                           {"title", "Budget"},
                           {"detail", "/home/ana/Budget/"},
                           {"busy", false}}));
  EXPECT_EQ(list[1]["kind"], "drive");
  EXPECT_EQ(list[1]["title"], "Plan commun");
  EXPECT_EQ(list[1]["detail"], "Google Drive");
  // The root has no folder name, so the path itself is the title.
  EXPECT_EQ(list[2]["title"], "/");

  // The key is matched against the list read at opened(), here the Drive entry, which is marked
  // busy while bind is pending.
  ASSERT_TRUE(test::callNow(table, "chooser.open_recent", Json{{"key", "drive:F1"}}).ok());
  EXPECT_EQ(calls, std::vector<std::string>{"bind drive:F1"});
  EXPECT_EQ(model.view()["busy"], "recent");
  EXPECT_EQ(model.view()["recent"][1]["busy"], true);
  finish(Error(ErrorKind::Failed, "Dossier Drive introuvable."));
  EXPECT_EQ(model.view()["error"], "Dossier Drive introuvable.");

  // A key absent from that list is refused without calling bind.
  auto unknown = test::callNow(table, "chooser.open_recent", Json{{"key", "local:/nulle/part"}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message, "Coffre inconnu.");

  // Shown again: a list that cannot be read is simply absent, and the old error is gone.
  recent = Error(ErrorKind::Failed, "base illisible");
  model.opened();
  EXPECT_TRUE(model.view()["recent"].empty());
  EXPECT_EQ(model.view()["error"], "");
}

TEST_F(ChooserModelTest, DiagnosticShowsTheStoresMessageWithItsExplanation) {
  EXPECT_EQ(model.view()["diagnostic"], "");
  store.setReopenError("aucun coffre récent enregistré");
  EXPECT_EQ(model.view()["diagnostic"], "aucun coffre récent enregistré");
  // Plain reopen messages pass through unchanged; the SILENT_AUTH_REQUIRED code gets an
  // explanation after an em dash.
  store.setReopenError("SILENT_AUTH_REQUIRED");
  EXPECT_EQ(model.view()["diagnostic"],
            "SILENT_AUTH_REQUIRED — reconnexion Google nécessaire : rouvrez votre coffre Drive");
}

}  // namespace
}  // namespace orvane
