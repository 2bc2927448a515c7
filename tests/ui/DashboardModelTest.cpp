// The dashboard's texts and colours from the figures of the shown cycle: header and drop-down,
// empty card, the three cards, budget bars, the cycle card and the recent entries.
#include <gtest/gtest.h>

#include "platform/ManualEventLoop.h"
#include "tests/ui/ScreenIntents.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/DashboardModel.h"

namespace orvane {
namespace {

// Answers every save at once with a default status, so the store never waits on persistence.
class NullCache : public LedgerCacheSink {
 public:
  void saveLedger(LedgerData, std::function<void(Status)> done) override { done({}); }
};

// Builds an entry with the given fields; an empty description falls back to the panier, and an
// empty id is passed on as is.
Transaction entry(const std::string& id, const std::string& date, const std::string& cycle, const std::string& panier,
                  double montant, const std::string& sous = "", const std::string& description = "") {
  Transaction t;
  t.setText(Transaction::Field::Id, id);
  t.setText(Transaction::Field::Date, date);
  t.setText(Transaction::Field::Cycle, cycle);
  t.setText(Transaction::Field::Description, description.empty() ? panier : description);
  t.setMontant(montant);
  t.setText(Transaction::Field::Panier, panier);
  t.setText(Transaction::Field::SousCategorie, sous);
  return t;
}

constexpr const char* kMars = "2025 mars";

class DashboardTest : public ::testing::Test {
 protected:
  // The dashboard installs its own intents, and the hub, once given the model under the name
  // dashboard, makes view_open and view_close with that screen reach it.
  DashboardTest() {
    dashboard.install(table);
    hub.add("dashboard", dashboard);
    hub.install(table);
  }
  // Returns the view field of the answer, or a null Json when the call failed, with the failure
  // recorded as well.
  Json openView() {
    auto r = test::callNow(table, "view_open", Json{{"screen", "dashboard"}});
    EXPECT_TRUE(r.ok());
    return r.ok() ? (*r)["view"] : Json();
  }
  // The cycle of Part's worked example: income 2000, every budget row, a use of savings.
  std::vector<Transaction> typicalCycle() {
    return {entry("a", "2025-03-01", kMars, "Revenus", 2000, "Salaire"),
            entry("b", "2025-03-02", kMars, "Besoin", -700, "Logement"),
            entry("c", "2025-03-03", kMars, "Envie", -500, "Sortie"),
            entry("d", "2025-03-04", kMars, "Développement", -100, "Formation"),
            entry("e", "2025-03-05", kMars, "Épargne", -600, "Investissement"),
            entry("f", "2025-03-06", kMars, "Hors budget", 100, "Utilisation épargne")};
  }

  ManualEventLoop loop;
  ManualClock clock{1741003200000};  // 2025-03-03T12:00:00Z, cycle 2025 mars
  NullCache cache;
  LedgerStore store{loop, clock, cache, "dev"};
  DashboardModel dashboard{store};
  // The hub goes first: it lets go of the models when it goes.
  test::RecordingSink sink;
  ViewHub hub{loop, sink};
  CommandTable table;
};

TEST_F(DashboardTest, EmptyLedgerShowsTodaysCycleAndTheEmptyCard) {
  const Json v = openView();
  EXPECT_EQ(v["header"], "Cycle 2025 Mars · 0 Mouvement");
  EXPECT_EQ(v["options"], Json::parse(R"j([{"value": "", "label": "2025 Mars (auto)"}])j"));
  EXPECT_EQ(v["empty"], true);
  EXPECT_FALSE(v.contains("net"));
  EXPECT_FALSE(v.contains("recent"));
}

TEST_F(DashboardTest, WorkedExampleGivesTheCardsBarsAndCycleRows) {
  store.setTransactions(typicalCycle());
  const Json v = openView();
  EXPECT_EQ(v["header"], "Cycle 2025 Mars · 6 Mouvements");
  EXPECT_EQ(v["empty"], false);
  // Net savings are the 600 paid in less the 100 used, so 500, and the rate is 500 / 2000 = 25 %;
  // spending sums Besoin, Envie and Développement (700 + 500 + 100) without the savings.
  EXPECT_EQ(v["net"], (Json{{"text", "+500 €"}, {"tone", "positive"}}));
  EXPECT_EQ(v["rate"], (Json{{"text", "Taux d'épargne 25%"}, {"tone", "positive"}}));
  // Whole euros, with a narrow no-break space as the thousands separator.
  EXPECT_EQ(v["income"], "2\u202F000 €");
  EXPECT_EQ(v["spending"], "1\u202F300 €");

  struct Row {
    const char* panier;
    const char* colour;
    const char* amounts;
    const char* gap;
    const char* tone;
    double fill, mark;
  };
  // Fill is the row's actual amount as a percent of income and mark its target as a percent: Envie
  // is 500 / 2000 = 25 against 400 / 2000 = 20, a gap of +100 over target, so negative; the
  // Épargne row's actual is net savings, 500 against 700, and falling short there is negative
  // while falling short on spending is positive.
  const Row rows[] = {{"Besoin", "cat-besoin", "700 € / 700 €", "+0 €", "positive", 35, 35},
                      {"Envie", "cat-envie", "500 € / 400 €", "+100 €", "negative", 25, 20},
                      {"Développement", "cat-dev", "100 € / 200 €", "\u2212100 €", "positive", 5, 10},
                      {"Épargne", "cat-epargne", "500 € / 700 €", "\u2212200 €", "negative", 25, 35}};
  ASSERT_EQ(v["budget"].size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const Json& b = v["budget"][i];
    SCOPED_TRACE(rows[i].panier);
    EXPECT_EQ(b["panier"], rows[i].panier);
    EXPECT_EQ(b["colour"], rows[i].colour);
    EXPECT_EQ(b["amounts"], rows[i].amounts);
    EXPECT_EQ(b["gap"]["text"], rows[i].gap);
    EXPECT_EQ(b["gap"]["tone"], rows[i].tone);
    EXPECT_EQ(b["fill"], rows[i].fill);
    EXPECT_EQ(b["mark"], rows[i].mark);
  }

  EXPECT_EQ(v["cycleTitle"], "Cycle 2025 mars");
  // Capacité d'épargne is income less spending, 2000 − 1300 = 700; Variation compte is the sum of
  // all six entries, +200.
  EXPECT_EQ(v["cycleRows"], Json::parse(R"([
      {"label": "Capacité d'épargne", "value": "+700 €", "tone": "positive"},
      {"label": "Versé en épargne", "value": "600 €", "tone": "positive"},
      {"label": "Épargne utilisée", "value": "−100 €", "tone": "negative"},
      {"label": "Variation compte", "value": "+200 €", "tone": "positive"}])"));

  // Five latest, by date then id descending.
  ASSERT_EQ(v["recent"].size(), 5u);
  // Entry f, with the latest date, comes first and a, the oldest, is left out; recent amounts keep
  // two decimals with a decimal comma.
  EXPECT_EQ(v["recent"][0]["id"], "f");
  EXPECT_EQ(v["recent"][0]["amount"], "100,00 €");
  EXPECT_EQ(v["recent"][0]["tone"], "positive");
  EXPECT_EQ(v["recent"][0]["detail"], "Utilisation épargne · 2025-03-06");
  EXPECT_EQ(v["recent"][4]["id"], "b");
  EXPECT_EQ(v["recent"][4]["amount"], "-700,00 €");
  // A negative amount takes the ink tone and a positive one the positive tone.
  EXPECT_EQ(v["recent"][4]["tone"], "ink");
}

TEST_F(DashboardTest, RateColourFollowsTheUnroundedRateAndTextTheRoundedOne) {
  const std::pair<double, const char*> colours[] = {
      {0.2, "positive"}, {0.199, "cat-envie"}, {0, "cat-envie"}, {-0.001, "negative"}, {1.5, "positive"}};
  for (const auto& [rate, colour] : colours) EXPECT_EQ(savingsRateColour(rate), colour) << rate;

  struct Case {
    double savings;
    const char* text;
    const char* tone;
  };
  // Income 1000: the rate is savings / 1000.
  const Case cases[] = {{199, "Taux d'épargne 20%", "cat-envie"}, {200, "Taux d'épargne 20%", "positive"},
                        {4, "Taux d'épargne 0%", "cat-envie"},    {-4, "Taux d'épargne 0%", "negative"},
                        {-5, "Taux d'épargne 0%", "negative"},    {-6, "Taux d'épargne -1%", "negative"},
                        {5, "Taux d'épargne 1%", "cat-envie"}};
  // The screen is opened once; each case then reads dashboard.view() directly after replacing the
  // entries.
  openView();
  for (const auto& c : cases) {
    // Savings paid in, or (negative) savings used.
    const Transaction saved = c.savings >= 0
                                  ? entry("s", "2025-03-02", kMars, "Épargne", -c.savings)
                                  : entry("s", "2025-03-02", kMars, "Hors budget", -c.savings, "Utilisation épargne");
    store.setTransactions({entry("r", "2025-03-01", kMars, "Revenus", 1000), saved});
    const Json v = dashboard.view();
    EXPECT_EQ(v["rate"]["text"], c.text) << c.savings;
    EXPECT_EQ(v["rate"]["tone"], c.tone) << c.savings;
  }
}

TEST_F(DashboardTest, BarsStayWithinTheirWidthAndTaxesShowOnlyWhenPaid) {
  LedgerConfig config = defaultLedgerConfig();
  // Raises the Envie target to 120 so that its mark has to be clamped.
  config.cibles["Envie"] = 120;
  store.setConfig(config);
  store.setTransactions({entry("r", "2025-03-01", kMars, "Revenus", 100),
                         entry("b", "2025-03-02", kMars, "Besoin", -140),       // 140 %
                         entry("d", "2025-03-02", kMars, "Développement", 10),  // a net refund: 10 %
                         entry("e", "2025-03-03", kMars, "Épargne", 0),
                         entry("u", "2025-03-03", kMars, "Hors budget", -10, "Utilisation épargne")});  // −10 %
  Json v = openView();
  // Besoin spends 140 of an income of 100, so the fill is capped at 100.
  EXPECT_EQ(v["budget"][0]["fill"], 100);
  EXPECT_EQ(v["budget"][1]["mark"], 100) << "a target of 120 % sits at the right end";
  // Rows come in the order Besoin, Envie, Développement, Épargne; Épargne's 0 paid in less 10 used
  // is −10 %.
  EXPECT_EQ(v["budget"][3]["fill"], 0) << "negative net savings leave the bar empty";
  for (const auto& row : v["cycleRows"]) EXPECT_NE(row["label"], "Impôts");
  EXPECT_EQ(v["income"], "100 €");

  store.setTransactions(
      {entry("r", "2025-03-01", kMars, "Revenus", 100), entry("i", "2025-03-01", kMars, "Impôts", -0.4)});
  v = dashboard.view();
  // An Impôts entry adds a row before Variation compte even when it rounds to 0 €; the variation
  // 100 − 0.4 = 99.6 shows as +100.
  ASSERT_EQ(v["cycleRows"].size(), 5u);
  EXPECT_EQ(v["cycleRows"][3], (Json{{"label", "Impôts"}, {"value", "0 €"}, {"tone", "ink"}}));
  EXPECT_EQ(v["cycleRows"][4]["value"], "+100 €");

  // No income: 0 € in "Entrées", a rate of 0 %, every target 0 €.
  store.setTransactions({entry("x", "2025-03-01", kMars, "Envie", -0.4)});
  v = dashboard.view();
  EXPECT_EQ(v["income"], "0 €");
  EXPECT_EQ(v["rate"]["text"], "Taux d'épargne 0%");
  EXPECT_EQ(v["budget"][1]["amounts"], "0 € / 0 €");
  // With no income every target is 0; the variation of −0.4 rounds to 0 yet keeps a minus sign
  // (U+2212), while the net savings of 0 show as +0.
  EXPECT_EQ(v["cycleRows"].back()["value"], "\u22120 €");
  EXPECT_EQ(v["net"]["text"], "+0 €");
  // Both 0 and 1 take the singular Mouvement.
  EXPECT_EQ(v["header"], "Cycle 2025 Mars · 1 Mouvement");
}

TEST_F(DashboardTest, CycleChoiceStaysUntilTheScreenIsShownAgain) {
  store.setTransactions({entry("j", "2025-01-10", "2025 janvier", "Envie", -10),
                         entry("m", "2025-02-10", "2025 février", "Envie", -20),
                         entry("n", "2025-02-11", "2025 février", "Envie", -20)});
  Json v = openView();
  // Today's cycle (2025 mars) has nothing: the newest cycle with entries is shown.
  EXPECT_EQ(v["header"], "Cycle 2025 Février · 2 Mouvements");
  // The first option, with an empty value, stands for the automatic choice and names the cycle it
  // picked; then come the cycles with entries, newest first, with capitalised labels.
  EXPECT_EQ(v["options"], Json::parse(R"j([{"value": "", "label": "2025 Février (auto)"},
      {"value": "2025 février", "label": "2025 Février"}, {"value": "2025 janvier", "label": "2025 Janvier"}])j"));

  // The intent answers at once; the new view is pushed to the sink as a view event when the loop
  // runs.
  ASSERT_TRUE(test::callNow(table, "dashboard.choose_cycle", Json{{"cycle", "2025 janvier"}}).ok());
  loop.runUntilIdle();
  ASSERT_FALSE(sink.named("view").empty());
  EXPECT_EQ(sink.named("view").back()["view"]["header"], "Cycle 2025 Janvier · 1 Mouvement");
  EXPECT_EQ(sink.named("view").back()["view"]["choice"], "2025 janvier");

  // Its only entry goes: the choice stays and shows the empty card.
  store.remove("j");
  loop.runUntilIdle();
  v = sink.named("view").back()["view"];
  EXPECT_EQ(v["header"], "Cycle 2025 Janvier · 0 Mouvement");
  EXPECT_EQ(v["empty"], true);

  // Closing the screen drops the choice, so reopening goes back to the automatic cycle.
  ASSERT_TRUE(test::callNow(table, "view_close", Json{{"screen", "dashboard"}}).ok());
  v = openView();
  EXPECT_EQ(v["choice"], "");
  EXPECT_EQ(v["header"], "Cycle 2025 Février · 2 Mouvements");
}

// The model keeps its grouping of the entries by cycle across an add and a few deletions: after
// each change its view is the one a model made fresh on the same entries gives, the drop-down's
// order of cycles with one sort key (which follows where each first appears) included.
TEST_F(DashboardTest, ViewAfterEachChangeMatchesAFreshModel) {
  // Ties and odd labels are included: two 2025 cycles other than mars, two labels without a year,
  // and an entry with no date or cycle.
  store.setTransactions(
      {entry("f1", "2025-03-02", "2025 foo", "Envie", -5), entry("m1", "2025-03-01", kMars, "Revenus", 900),
       entry("b1", "2025-03-02", "2025 bar", "Envie", -6), entry("x1", "2024-01-01", "sans année", "Envie", -1),
       entry("f2", "2025-03-03", "2025 foo", "Besoin", -7), entry("y1", "2024-01-02", "autre sans année", "Envie", -2),
       entry("e1", "", "", "Envie", -3), entry("m2", "2025-03-02", kMars, "Envie", -40)});
  ASSERT_FALSE(openView().is_null());
  // The entry goes in with an empty id, and the id the store gave it is read from the front of
  // store.transactions().
  const auto addTo = [&](const std::string& cycle, double montant) {
    store.add(entry("", "2025-03-04", cycle, "Envie", montant));
    return std::string(store.transactions().front().id());
  };
  // A model built now on the same store has no history, so any drift in the kept grouping shows up
  // as a differing view.
  const auto sameAsFresh = [&](const std::string& step) {
    DashboardModel fresh{store};
    EXPECT_EQ(dashboard.view(), fresh.view()) << step;
  };
  sameAsFresh("opened");
  const std::string bar = addTo("2025 bar", -9);
  sameAsFresh("an entry added to a cycle tied with another");
  const std::string avril = addTo("2025 avril", -11);
  sameAsFresh("an entry in a new cycle");
  addTo(kMars, 2);
  sameAsFresh("an entry in today's cycle");
  store.remove(bar);
  sameAsFresh("a tied cycle's first entry removed, others kept");
  store.remove("x1");
  sameAsFresh("a cycle's only entry removed");
  store.remove("f2");
  sameAsFresh("an entry in the middle removed");
  store.remove(avril);
  sameAsFresh("the newest cycle gone again");
  std::vector<Transaction> reversed = store.transactions();
  std::reverse(reversed.begin(), reversed.end());
  store.setTransactions(std::move(reversed));
  sameAsFresh("the whole list replaced");
  addTo("2025 bar", -4);
  sameAsFresh("an entry added after the replacement");
}

TEST_F(DashboardTest, OpenViewFollowsTheDayToTheNextCycle) {
  // On 2025-03-26 the March cycle is still today's; the April entry, dated the 27th, belongs to
  // the next one.
  clock.set(1742990400000);  // 2025-03-26T12:00:00Z, the last day of cycle 2025 mars
  store.setTransactions(
      {entry("a", "2025-03-26", kMars, "Envie", -10), entry("b", "2025-03-27", "2025 avril", "Envie", -20)});
  EXPECT_EQ(openView()["header"], "Cycle 2025 Mars · 1 Mouvement");
  // The model checks the day on a one-minute timer.
  loop.advance(60'000);
  EXPECT_TRUE(sink.named("view").empty()) << "the same day sends nothing";

  // A day later the next tick finds the date changed and pushes exactly one view, now on cycle
  // 2025 avril.
  clock.advance(24 * 3600 * 1000);
  loop.advance(60'000);
  ASSERT_EQ(sink.named("view").size(), 1u);
  EXPECT_EQ(sink.named("view").back()["view"]["header"], "Cycle 2025 Avril · 1 Mouvement");

  ASSERT_TRUE(test::callNow(table, "view_close", Json{{"screen", "dashboard"}}).ok());
  EXPECT_EQ(loop.pendingTimers(), 0u) << "a closed screen does not watch the day";
}

TEST_F(DashboardTest, RecentAmountsKeepTheirCents) {
  store.setTransactions({entry("a", "2025-03-01", kMars, "Revenus", 1234.56, "Salaire", "Paie")});
  const Json v = openView();
  // The income card rounds 1234.56 to whole euros, while the recent list keeps the cents.
  EXPECT_EQ(v["income"], "1\u202F235 €");
  EXPECT_EQ(v["recent"][0]["amount"], "1\u202F234,56 €");
  EXPECT_EQ(v["recent"][0]["description"], "Paie");
  EXPECT_EQ(v["recent"][0]["colour"], "positive");
}

TEST_F(DashboardTest, ThePageNamesExactlyTheTablesIntents) {
  // Checked for non-empty first, so that two empty lists cannot pass the equality.
  EXPECT_FALSE(test::tableIntents(table, "dashboard").empty());
  EXPECT_EQ(test::tableIntents(table, "dashboard"), test::pageIntents("dashboard"));
}

}  // namespace
}  // namespace orvane
