// The Drive folder browser's view model: the path, the listing of the current folder only (late
// answers dropped), and the opening of the vault.
#include <gtest/gtest.h>

#include <deque>

#include "tests/ui/UiTestSupport.h"
#include "ui/DriveBrowserModel.h"

namespace orvane {
namespace {

using ListDone = std::function<void(Result<std::vector<DriveFolder>>)>;

// Fixture whose actions never answer on their own: each request is recorded or queued, and the
// test decides when and how it completes, so timing and ordering can be controlled exactly.
class DriveBrowserModelTest : public ::testing::Test {
 protected:
  // Installing the model's commands into `table` lets the tests drive it by command name through
  // test::callNow, as the page would.
  DriveBrowserModelTest() { model.install(table); }

  DriveBrowserActions actions() {
    DriveBrowserActions a;
    // Listings pile up in `listings` in request order, so several can wait at once and be answered
    // out of order.
    a.listFolders = [this](const std::string& parentId, ListDone done) {
      listings.emplace_back(parentId, std::move(done));
    };
    // Only the latest callback is kept: each hasPlan call overwrites `planDone`, and the tests
    // answer one marker check at a time.
    a.hasPlan = [this](const std::string& id, std::function<void(Result<bool>)> done) {
      calls.push_back("has " + id);
      planDone = std::move(done);
    };
    a.openAt = [this](const std::string& id, const std::string& name, std::function<void(Status)> done) {
      calls.push_back("open " + id + " " + name);
      openDone = std::move(done);
    };
    a.back = [this] { calls.push_back("back"); };
    return a;
  }

  // Answers the listing made for `parentId` (the oldest one still waiting).
  void answer(const std::string& parentId, Result<std::vector<DriveFolder>> result) {
    // The search starts at the front, so the oldest pending listing for that id is answered first.
    for (auto it = listings.begin(); it != listings.end(); ++it) {
      if (it->first != parentId) continue;
      // The callback is moved out and its entry erased before it runs, so a listing the model
      // starts from inside that callback is queued into a deque no longer holding the answered
      // one.
      ListDone done = std::move(it->second);
      listings.erase(it);
      done(std::move(result));
      return;
    }
    // Failing here catches a listing the model never asked for, such as entering a folder it does
    // not list.
    FAIL() << "no listing of " << parentId;
  }

  std::vector<std::string> pathNames() const {
    std::vector<std::string> names;
    const Json view = model.view();
    for (const auto& entry : view["path"]) names.push_back(entry["name"]);
    return names;
  }

  // These members are declared before `model` because members are built in declaration order and
  // the lambdas from actions() capture `this` and use them.
  std::deque<std::pair<std::string, ListDone>> listings;
  std::vector<std::string> calls;
  std::function<void(Result<bool>)> planDone;
  std::function<void(Status)> openDone;
  // The actions are built during member initialisation, so the model holds lambdas pointing back
  // into this fixture.
  DriveBrowserModel model{actions()};
  CommandTable table;
};

TEST_F(DriveBrowserModelTest, WalksDownAndBackByTheBreadcrumb) {
  model.opened();
  Json view = model.view();
  EXPECT_EQ(view["content"], "loading");
  EXPECT_EQ(view["useDisabled"], true);
  EXPECT_EQ(view["backDisabled"], false) << "Retour stays usable while a listing runs";
  EXPECT_EQ(pathNames(), std::vector<std::string>{"Mon Drive"});
  answer("root", std::vector<DriveFolder>{{"A", "Archives"}, {"P", "Perso"}});
  view = model.view();
  EXPECT_EQ(view["content"], "list");
  EXPECT_EQ(view["folders"][1], (Json{{"id", "P"}, {"name", "Perso"}}));
  EXPECT_EQ(view["useLabel"], "Utiliser ce dossier");

  ASSERT_TRUE(test::callNow(table, "drive.enter", Json{{"id", "P"}}).ok());
  answer("P", std::vector<DriveFolder>{{"B", "Budget"}});
  ASSERT_TRUE(test::callNow(table, "drive.enter", Json{{"id", "B"}}).ok());
  answer("B", std::vector<DriveFolder>{});
  EXPECT_EQ(pathNames(), (std::vector<std::string>{"Mon Drive", "Perso", "Budget"}));
  EXPECT_EQ(model.view()["content"], "empty");
  EXPECT_EQ(model.view()["path"][2]["current"], true);
  EXPECT_EQ(model.view()["useDisabled"], false) << "an empty folder can hold the vault";

  // Budget was listed empty, so "A" is not among its folders: the command still succeeds, but no
  // listing starts and the path does not move.
  ASSERT_TRUE(test::callNow(table, "drive.enter", Json{{"id", "A"}}).ok());  // not a sub-folder of Budget
  EXPECT_TRUE(listings.empty());
  ASSERT_TRUE(test::callNow(table, "drive.crumb", Json{{"index", 0}}).ok());
  EXPECT_EQ(pathNames(), std::vector<std::string>{"Mon Drive"});
  answer("root", std::vector<DriveFolder>{{"A", "Archives"}});
  EXPECT_EQ(model.view()["folders"].size(), 1u);
  EXPECT_FALSE(test::callNow(table, "drive.crumb", Json{{"index", -1}}).ok());

  ASSERT_TRUE(test::callNow(table, "drive.back").ok());
  EXPECT_EQ(calls, std::vector<std::string>{"back"});
}

// Pending listings after these calls are A, root and P; only P's is current, so the answers for A
// and root, even root's failure, must leave P's list and an empty error.
TEST_F(DriveBrowserModelTest, ALateListingNeverReplacesTheCurrentOne) {
  model.opened();
  answer("root", std::vector<DriveFolder>{{"A", "Archives"}, {"P", "Perso"}});
  model.enter("A");
  model.crumb(0);
  model.enter("P");
  answer("P", std::vector<DriveFolder>{{"X", "Factures"}});
  answer("A", std::vector<DriveFolder>{{"Z", "Vieux"}});                 // late: A is no longer current
  answer("root", Error(ErrorKind::Failed, "Drive indisponible (503)"));  // late as well
  Json view = model.view();
  EXPECT_EQ(view["content"], "list");
  EXPECT_EQ(view["folders"], (Json::array({Json{{"id", "X"}, {"name", "Factures"}}})));
  EXPECT_EQ(view["error"], "");
}

// Retry lists the same folder again, showing "loading" and clearing the earlier message until the
// new answer arrives.
TEST_F(DriveBrowserModelTest, FailedListingShowsTheErrorAndRetryRecovers) {
  model.opened();
  answer("root", Error(ErrorKind::Failed, "Drive indisponible (503)"));
  EXPECT_EQ(model.view()["content"], "error");
  EXPECT_EQ(model.view()["error"], "Drive indisponible (503)");
  ASSERT_TRUE(test::callNow(table, "drive.retry").ok());
  EXPECT_EQ(model.view()["content"], "loading");
  EXPECT_EQ(model.view()["error"], "");
  answer("root", std::vector<DriveFolder>{{"A", "Archives"}});
  EXPECT_EQ(model.view()["content"], "list");
}

// Opening runs in two steps, a marker check through hasPlan and then openAt; each round below adds
// both calls to `calls`, whatever the check answered.
TEST_F(DriveBrowserModelTest, UsingAFolderOpensOrCreatesTheVault) {
  model.opened();
  answer("root", std::vector<DriveFolder>{{"P", "Perso"}});
  model.enter("P");
  ASSERT_TRUE(test::callNow(table, "drive.use").ok());
  EXPECT_TRUE(calls.empty()) << "not while the folder is being listed";
  answer("P", std::vector<DriveFolder>{});

  ASSERT_TRUE(test::callNow(table, "drive.use").ok());
  Json view = model.view();
  EXPECT_EQ(view["opening"], true);
  EXPECT_EQ(view["useLabel"], "Ouverture…");
  EXPECT_EQ(view["useDisabled"], true);
  EXPECT_EQ(view["backDisabled"], true);
  // While opening, back and crumb are accepted but ignored: no "back" call is recorded and the
  // path keeps its two entries.
  ASSERT_TRUE(test::callNow(table, "drive.back").ok());
  ASSERT_TRUE(test::callNow(table, "drive.crumb", Json{{"index", 0}}).ok());
  EXPECT_EQ(pathNames().size(), 2u) << "no move while the vault opens";
  planDone(false);
  EXPECT_EQ(model.view()["useLabel"], "Création…");
  openDone(Error(ErrorKind::Failed, "Écriture refusée par Drive"));
  view = model.view();
  EXPECT_EQ(view["opening"], false);
  EXPECT_EQ(view["content"], "error");
  EXPECT_EQ(view["error"], "Écriture refusée par Drive");

  ASSERT_TRUE(test::callNow(table, "drive.retry").ok());
  answer("P", std::vector<DriveFolder>{});
  model.use();
  planDone(true);
  EXPECT_EQ(model.view()["useLabel"], "Chargement…");
  openDone(Status::success());
  EXPECT_EQ(calls, (std::vector<std::string>{"has P", "open P Perso", "has P", "open P Perso"}));

  // Shown again, the browser starts over at "Mon Drive".
  model.opened();
  EXPECT_EQ(pathNames(), std::vector<std::string>{"Mon Drive"});
  EXPECT_EQ(model.view()["opening"], false);

  // A failing marker check ends the opening with its message.
  answer("root", std::vector<DriveFolder>{});
  model.use();
  planDone(Error(ErrorKind::Unauthorized, "SILENT_AUTH_REQUIRED"));
  EXPECT_EQ(model.view()["error"], "SILENT_AUTH_REQUIRED");
  EXPECT_EQ(model.view()["opening"], false);
}

}  // namespace
}  // namespace orvane
