// The store's bridge commands and the coalesced `state` event.
#include <gtest/gtest.h>

#include "platform/ManualEventLoop.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StoreCommands.h"

namespace orvane {
namespace {

using test::NullCache;
using test::RecordingSink;

class StoreCommandsTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so loop, clock and cache exist before the store takes
  // them; the table stays empty until the constructor body fills it with the store's commands.
  StoreCommandsTest() : store(loop, clock, cache, "dev") { installStoreCommands(table, store); }

  // Works only for commands that answer before dispatch returns; an asynchronous command fails the
  // test.
  Result<Json> call(const std::string& name, const Json& args) { return test::callNow(table, name, args); }

  ManualEventLoop loop;
  ManualClock clock{1741000000000};  // 2025-03-03
  NullCache cache;
  LedgerStore store;
  CommandTable table;
};

TEST_F(StoreCommandsTest, AddComputesTheCycleAndRefusesBadInputWithoutChange) {
  auto added = call("store_add", Json::parse(R"({"date": "2025-03-27", "description": "  Loyer ", "montant": -800,
      "panier": "Besoin", "sousCategorie": ""})"));
  ASSERT_TRUE(added.ok()) << added.error().message;
  // A date late in March is expected in the April cycle, whereas 2025-03-01 lands in the March
  // cycle in the figures test.
  EXPECT_EQ((*added)["cycle"], "2025 avril");
  EXPECT_EQ((*added)["description"], "Loyer");
  // An empty sub-category is replaced by Autre.
  EXPECT_EQ((*added)["sousCategorie"], "Autre");
  // Each entry breaks one rule: an impossible date, a blank description, a montant given as a
  // string, a missing panier, or a description made only of Unicode spaces.
  const auto bad = {R"({"date": "2025-02-30", "description": "x", "montant": 1, "panier": "Envie"})",
                    R"({"date": "2025-03-01", "description": "   ", "montant": 1, "panier": "Envie"})",
                    R"({"date": "2025-03-01", "description": "x", "montant": "1", "panier": "Envie"})",
                    R"({"date": "2025-03-01", "description": "x", "montant": 1})",
                    R"({"date": "2025-03-01", "description": "\u00a0\u3000", "montant": 1, "panier": "Envie"})"};
  for (const char* args : bad) {
    auto r = call("store_add", Json::parse(args));
    ASSERT_FALSE(r.ok()) << args;
    EXPECT_FALSE(r.error().message.empty());
  }
  // Only the first add is stored, because each refused call leaves the ledger as it was.
  EXPECT_EQ(store.transactions().size(), 1u);
  // Texts are trimmed as the page's JavaScript trims them, no-break spaces included.
  auto nbsp = call("store_add", Json::parse(R"({"date": "2025-03-02", "description": "\u00a0Pain\u202f",
      "montant": -1, "panier": "Besoin", "sousCategorie": "\u00a0"})"));
  ASSERT_TRUE(nbsp.ok());
  EXPECT_EQ((*nbsp)["description"], "Pain");
  EXPECT_EQ((*nbsp)["sousCategorie"], "Autre");
  store.remove((*nbsp)["id"].get<std::string>());
  // The two adds and the removal so far reach the cache as a single save once the loop is 250 ms
  // further on.
  loop.advance(250);
  EXPECT_EQ(cache.saved.size(), 1u);
}

TEST_F(StoreCommandsTest, RemoveAndListAndFigures) {
  auto added = call("store_add", Json::parse(R"({"date": "2025-03-01", "description": "Salaire", "montant": 2000,
      "panier": "Revenus", "sousCategorie": "Salaire"})"));
  ASSERT_TRUE(call("store_add", Json::parse(R"({"date": "2025-03-02", "description": "Courses", "montant": -100,
      "panier": "Besoin", "sousCategorie": "Alimentation"})"))
                  .ok());
  auto figures = call("figures", Json::object());
  ASSERT_TRUE(figures.ok());
  EXPECT_EQ((*figures)["cycle"], "2025 mars");
  EXPECT_EQ((*figures)["figures"]["revenus"], 2000);
  EXPECT_EQ((*figures)["recent"].size(), 2u);

  ASSERT_TRUE(call("store_remove", Json{{"id", (*added)["id"]}}).ok());
  // The id is required, so the command is refused without one.
  EXPECT_FALSE(call("store_remove", Json::object()).ok());
  auto list = call("store_transactions", Json::object());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0]["description"], "Courses");
}

TEST_F(StoreCommandsTest, StateEventsAreCoalescedPerTurnAndCarryTheRevision) {
  RecordingSink sink;
  StateEventForwarder forwarder(store, sink);
  store.setReady(true);
  store.setCoffreName("Plan");
  store.setBound(true);
  // Setters schedule the event instead of sending it, so nothing arrives before the posted tasks
  // run.
  EXPECT_TRUE(sink.events.empty());
  loop.runPosted();
  // The three changes made in one turn come out as one event.
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].first, "state");
  EXPECT_EQ(sink.events[0].second, storeStatePayload(store));
  EXPECT_EQ(sink.events[0].second["coffreName"], "Plan");
  EXPECT_EQ(sink.events[0].second["revision"], store.revision());
  // A change in a later turn gives its own event.
  store.setSyncing(true);
  loop.runPosted();
  EXPECT_EQ(sink.events.size(), 2u);
}

}  // namespace
}  // namespace orvane
