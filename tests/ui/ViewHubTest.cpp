// Screens' views reach the page once per loop turn, only while open, with growing revisions.
#include <gtest/gtest.h>

#include "platform/ManualEventLoop.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ViewHub.h"

namespace orvane {
namespace {

// A screen model whose view is its counter: bump() changes the counter and reports it through
// changed(), while opens and closes count the hub's callbacks.
class CounterModel : public ScreenModel {
 public:
  Json view() const override { return Json{{"count", count}}; }
  void opened() override { ++opens; }
  void closed() override { ++closes; }
  void bump() {
    ++count;
    changed();
  }
  int count = 0, opens = 0, closes = 0;
};

class ViewHubTest : public ::testing::Test {
 protected:
  ViewHubTest() {
    hub.add("dashboard", model);
    hub.install(table);
  }
  ManualEventLoop loop;
  test::RecordingSink sink;
  CounterModel model;
  // Declared after loop and sink so that both exist when the hub is built.
  ViewHub hub{loop, sink};
  CommandTable table;
};

TEST_F(ViewHubTest, ChangesInOneTurnGiveOneEventAndOnlyWhileOpen) {
  model.bump();
  loop.runUntilIdle();
  EXPECT_TRUE(sink.named("view").empty()) << "closed screens send nothing";

  auto opened = test::callNow(table, "view_open", Json{{"screen", "dashboard"}});
  ASSERT_TRUE(opened.ok());
  // The open itself answers with revision 0 and the current view, which includes the bump made
  // while the screen was closed.
  EXPECT_EQ(*opened, (Json{{"screen", "dashboard"}, {"revision", 0}, {"view", {{"count", 1}}}}));
  EXPECT_EQ(model.opens, 1);

  model.bump();
  model.bump();
  loop.runUntilIdle();
  model.bump();
  loop.runUntilIdle();
  auto views = sink.named("view");
  // Two bumps in one turn give one event at revision 1 with count 3, and the single bump of the
  // next turn gives revision 2.
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0], (Json{{"screen", "dashboard"}, {"revision", 1}, {"view", {{"count", 3}}}}));
  EXPECT_EQ(views[1]["revision"], 2);

  // Two opens need two closes; a change scheduled before the last close is not sent.
  ASSERT_TRUE(test::callNow(table, "view_open", Json{{"screen", "dashboard"}}).ok());
  ASSERT_TRUE(test::callNow(table, "view_close", Json{{"screen", "dashboard"}}).ok());
  EXPECT_TRUE(hub.isOpen("dashboard"));
  model.bump();
  ASSERT_TRUE(test::callNow(table, "view_close", Json{{"screen", "dashboard"}}).ok());
  loop.runUntilIdle();
  EXPECT_EQ(sink.named("view").size(), 2u);
  // closed() runs once, on the last close, not on each close.
  EXPECT_EQ(model.closes, 1);
}

TEST_F(ViewHubTest, UnknownScreenIsRefusedInFrench) {
  auto r = test::callNow(table, "view_open", Json{{"screen", "nulle-part"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "Écran inconnu : nulle-part");
  // Closing a screen the hub does not know is not an error.
  EXPECT_TRUE(test::callNow(table, "view_close", Json{{"screen", "nulle-part"}}).ok());
}

}  // namespace
}  // namespace orvane
