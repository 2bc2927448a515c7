// The entry form's rules: validity, what a save stores and keeps, the category's effects on the
// direction and sub-category, the live cycle, and the 1600 ms "saved" mark on virtual time.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ManualEventLoop.h"
#include "tests/ui/ScreenIntents.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/EntryFormModel.h"
#include "ui/ScreenText.h"

namespace orvane {
namespace {

// Sink that answers every save at once with a default-constructed Status and writes nothing.
class NullCache : public LedgerCacheSink {
 public:
  void saveLedger(LedgerData, std::function<void(Status)> done) override { done({}); }
};

// Fixture wiring the form into a ViewHub under the name "saisie"; the screen is opened in the
// constructor, and `open` keeps that first answer for the test of initial values.
class EntryFormTest : public ::testing::Test {
 protected:
  EntryFormTest() {
    form.install(table);
    hub.add("saisie", form);
    hub.install(table);
    open = test::callNow(table, "view_open", Json{{"screen", "saisie"}});
  }

  Json view() const { return form.view(); }
  void set(const std::string& field, const std::string& value) {
    auto r = test::callNow(table, "saisie.set_field", Json{{"field", field}, {"value", value}});
    ASSERT_TRUE(r.ok()) << r.error().message;
  }
  // An invalid form still gives an ok answer whose "saved" is false, so this returns true only
  // when the command succeeded and actually stored an entry.
  bool submit() {
    auto r = test::callNow(table, "saisie.submit");
    EXPECT_TRUE(r.ok());
    return r.ok() && (*r)["saved"].get<bool>();
  }
  void choose(const std::string& category) {
    ASSERT_TRUE(test::callNow(table, "saisie.choose_category", Json{{"category", category}}).ok());
  }

  ManualEventLoop loop;
  // The form's initial date and cycle come from this clock, giving "2025-03-03" and "2025 Mars" in
  // the first test.
  ManualClock clock{1741003200000};  // 2025-03-03T12:00:00Z
  NullCache cache;
  LedgerStore store{loop, clock, cache, "dev"};
  EntryFormModel form{store};
  // The hub goes first: it lets go of the models when it goes.
  test::RecordingSink sink;
  ViewHub hub{loop, sink};
  CommandTable table;
  // Starts as an empty Json so that `open` holds a value until the constructor body replaces it.
  Result<Json> open = Json();
};

TEST_F(EntryFormTest, OpensWithTheInitialValues) {
  ASSERT_TRUE(open.ok());
  const Json v = (*open)["view"];
  EXPECT_EQ(v["description"], "");
  EXPECT_EQ(v["amount"], "");
  EXPECT_EQ(v["category"], "Envie");
  EXPECT_EQ(v["subCategory"], "Restaurant divers");
  EXPECT_EQ(v["date"], "2025-03-03");
  EXPECT_EQ(v["cycle"], "2025 Mars");
  EXPECT_EQ(v["incoming"], false);
  // An expense is shown with the Unicode minus sign, an income with "+".
  EXPECT_EQ(v["directionGlyph"], "\u2212");
  EXPECT_EQ(v["directionText"], "Dépense");
  EXPECT_EQ(v["valid"], false);
  EXPECT_EQ(v["submitLabel"], "Ajouter la dépense");
  std::vector<std::string> names;
  for (const auto& c : v["categories"]) names.push_back(c["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Revenus", "Besoin", "Envie", "Développement", "Épargne", "Hors budget"}));
  EXPECT_EQ(v["categories"][2]["selected"], true);
  EXPECT_EQ(v["categories"][2]["colour"], "cat-envie");
  EXPECT_EQ(v["suggestions"][0], "Restaurant divers");
}

TEST_F(EntryFormTest, ValidOnlyWithADescriptionAPositiveAmountAndADay) {
  struct Case {
    const char* description;
    const char* amount;
    const char* date;
    bool valid;
  };
  // Each case sets all three fields, so no value carries over from the case before; a comma counts
  // as the decimal separator, exponents are read, and a no-break space alone counts as blank.
  const Case cases[] = {
      {"Pain", "2.5", "2025-03-03", true},
      {"  Pain ", "0.01", "2025-03-03", true},
      {"Pain", "12,5", "2025-03-03", true},
      {"Pain", "1e2", "2025-03-03", true},
      {"   ", "2.5", "2025-03-03", false},  // spaces only
      {"\u00a0", "2.5", "2025-03-03", false},
      {"", "2.5", "2025-03-03", false},
      {"Pain", "", "2025-03-03", false},  // empty amount
      {"Pain", "0", "2025-03-03", false},
      {"Pain", "0.00", "2025-03-03", false},
      {"Pain", "-3", "2025-03-03", false},
      {"Pain", "abc", "2025-03-03", false},
      {"Pain", "2.5", "", false},  // an emptied date: no cycle
      {"Pain", "2.5", "2025-02-30", false},
      {"Pain", "12.345", "2025-03-03", true},  // valid, but refused at submission (below)
  };
  // Both the view's flag and form.valid() are checked, so the page and the save decision cannot
  // disagree.
  for (const auto& c : cases) {
    set("description", c.description);
    set("amount", c.amount);
    set("date", c.date);
    EXPECT_EQ(view()["valid"], c.valid) << c.description << " | " << c.amount << " | " << c.date;
    EXPECT_EQ(form.valid(), c.valid);
  }
  set("amount", "");
  EXPECT_FALSE(submit()) << "an invalid form saves nothing";
  EXPECT_TRUE(store.transactions().empty());
}

TEST_F(EntryFormTest, AThirdDecimalIsRefusedOnTheFieldAndNothingIsSaved) {
  // onStep holds when the value is a whole number of cents: "1e-2" is 0.01 and passes, "1e-3" is
  // 0.001 and fails, "12.340" passes because the trailing zero adds no cent fraction.
  const std::pair<const char*, bool> steps[] = {{"12.34", true},  {"12.340", true}, {"12.345", false},
                                                {"0.001", false}, {"1e-2", true},   {"1e-3", false},
                                                {"1.5e1", true},  {"100", true},    {"12,3", true}};
  for (const auto& [text, onStep] : steps) {
    EXPECT_EQ(readAmount(text).onStep, onStep) << text;
  }
  set("description", "Pain");
  set("amount", "12.345");
  EXPECT_FALSE(submit());
  EXPECT_TRUE(store.transactions().empty());
  // The warning names the two nearest whole-cent values around 12.345, written with a decimal
  // comma.
  EXPECT_EQ(view()["amountWarning"], "Saisissez une valeur valide : les deux plus proches sont 12,34 et 12,35.");
  EXPECT_EQ(view()["amount"], "12.345") << "the field keeps what was typed";
  set("amount", "12.35");
  EXPECT_EQ(view()["amountWarning"], "");
  EXPECT_TRUE(submit());
}

// An expense stores the negated amount; the stored cycle is lower case, while the view shows it
// capitalised.
TEST_F(EntryFormTest, SaveStoresTheSignedAmountAndTrimmedTextsThenKeepsTheKind) {
  choose("Besoin");
  set("subCategory", "  Loyer ");
  set("date", "2025-03-27");
  set("description", "  Appartement  ");
  set("amount", "12.5");
  const Json before = view();
  EXPECT_TRUE(submit());
  ASSERT_EQ(store.transactions().size(), 1u);
  const Transaction& t = store.transactions().front();
  EXPECT_EQ(t.date(), "2025-03-27");
  EXPECT_EQ(t.cycle(), "2025 avril");
  EXPECT_EQ(t.description(), "Appartement");
  EXPECT_EQ(t.montant(), -12.5);
  EXPECT_EQ(t.panier(), "Besoin");
  EXPECT_EQ(t.sousCategorie(), "Loyer");
  EXPECT_FALSE(t.id().empty());

  // Description and amount cleared; category, sub-category, date and direction kept.
  const Json after = view();
  EXPECT_EQ(after["description"], "");
  EXPECT_EQ(after["amount"], "");
  EXPECT_EQ(after["category"], "Besoin");
  EXPECT_EQ(after["subCategory"], "  Loyer ");
  EXPECT_EQ(after["date"], "2025-03-27");
  // `fill` grows on each save so the page knows it must rewrite its inputs with the cleared
  // values.
  EXPECT_GT(after["fill"].get<long long>(), before["fill"].get<long long>()) << "the page refills its inputs";

  // Income, an empty sub-category stored as "Autre", the second save keeping the first's kind.
  ASSERT_TRUE(test::callNow(table, "saisie.toggle_direction").ok());
  set("subCategory", "  ");
  set("description", "Remboursement");
  set("amount", "12.5");
  EXPECT_TRUE(submit());
  // The second save is at front(): the store lists the newest entry first.
  const Transaction& second = store.transactions().front();
  EXPECT_EQ(second.montant(), 12.5);
  EXPECT_EQ(second.sousCategorie(), "Autre");
  EXPECT_EQ(second.date(), "2025-03-27");
  EXPECT_EQ(second.panier(), "Besoin");
  // Sorted member names show a stored entry carries exactly these eight fields and nothing about
  // direction.
  std::vector<std::string> members = second.memberNames();
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<std::string>{"cycle", "date", "description", "id", "montant", "panier",
                                               "sousCategorie", "updatedAt"}));
}

TEST_F(EntryFormTest, CategoryChoiceSetsSubCategoryAndDirection) {
  choose("Revenus");
  EXPECT_EQ(view()["incoming"], true);
  EXPECT_EQ(view()["directionGlyph"], "+");
  EXPECT_EQ(view()["directionText"], "Entrée d’argent");
  EXPECT_EQ(view()["subCategory"], "Salaire");
  // A refund under "Revenus" turned into an outgoing amount: the category stays.
  ASSERT_TRUE(test::callNow(table, "saisie.toggle_direction").ok());
  EXPECT_EQ(view()["incoming"], false);
  EXPECT_EQ(view()["category"], "Revenus");
  // Back to income by hand, then "Besoin": an expense again.
  ASSERT_TRUE(test::callNow(table, "saisie.toggle_direction").ok());
  // Choosing a category sets its own direction and default sub-category, overriding a direction
  // set by hand.
  choose("Besoin");
  EXPECT_EQ(view()["incoming"], false);
  EXPECT_EQ(view()["subCategory"], "Logement");
  EXPECT_EQ(view()["suggestions"].size(), 9u);

  auto unknown = test::callNow(table, "saisie.choose_category", Json{{"category", "Impôts"}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message, "Catégorie inconnue : Impôts");
  // The field names are the form's own ("amount"), so the stored member name "montant" is
  // rejected.
  EXPECT_FALSE(test::callNow(table, "saisie.set_field", Json{{"field", "montant"}, {"value", "1"}}).ok());
}

TEST_F(EntryFormTest, CycleFollowsTheDateCapitalised) {
  const std::pair<const char*, const char*> cases[] = {{"2025-03-26", "2025 Mars"},
                                                       {"2025-03-27", "2025 Avril"},
                                                       {"2025-12-27", "2026 Janvier"},
                                                       {"2025-07-30", "2025 Août"},
                                                       {"", ""},
                                                       {"demain", ""}};
  for (const auto& [date, cycle] : cases) {
    set("date", date);
    EXPECT_EQ(view()["cycle"], cycle) << date;
  }
  // Each word's first letter is upper-cased, accented ones included, while spacing and the "·"
  // separator stay as they were.
  EXPECT_EQ(capitaliseWords("cycle 2025 février · 2 mouvements"), "Cycle 2025 Février · 2 Mouvements");
  EXPECT_EQ(capitaliseWords("élan  été"), "Élan  Été");
}

// First save at time 0, second at 1000 ms; the mark ends at 1000 + 1600 = 2600 ms, not at 1600,
// because each save restarts the timer.
TEST_F(EntryFormTest, SavedMarkLastsSixteenHundredMillisecondsFromTheLastSave) {
  set("description", "Café");
  set("amount", "2");
  ASSERT_TRUE(submit());
  loop.runUntilIdle();
  EXPECT_EQ(view()["justSaved"], true);
  EXPECT_EQ(view()["submitLabel"], "✓ Enregistré");
  loop.advance(1000);
  set("description", "Croissant");
  set("amount", "1.2");
  ASSERT_TRUE(submit());
  loop.advance(1599);
  EXPECT_EQ(view()["submitLabel"], "✓ Enregistré") << "the second save restarts the mark";
  loop.advance(1);
  EXPECT_EQ(view()["justSaved"], false);
  EXPECT_EQ(view()["submitLabel"], "Ajouter la dépense");
  // The end of the mark pushes a new view through the hub, so the page sees the label revert
  // without asking.
  auto events = sink.named("view");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["view"]["submitLabel"], "Ajouter la dépense") << "the page is told when the mark ends";
}

TEST_F(EntryFormTest, CancelClearsDescriptionAndAmountOnlyAndReopeningStartsAfresh) {
  choose("Épargne");
  set("description", "Livret");
  set("amount", "50");
  set("date", "2025-01-10");
  ASSERT_TRUE(test::callNow(table, "saisie.cancel").ok());
  EXPECT_EQ(view()["description"], "");
  EXPECT_EQ(view()["amount"], "");
  EXPECT_EQ(view()["category"], "Épargne");
  EXPECT_EQ(view()["date"], "2025-01-10");
  EXPECT_TRUE(store.transactions().empty());

  set("description", "Livret");
  set("amount", "50");
  ASSERT_TRUE(submit());
  loop.advance(300);  // the store's change step
  // Closing the screen cancels the mark's timer, and reopening rebuilds the form from its initial
  // values rather than keeping the last category and date.
  ASSERT_TRUE(test::callNow(table, "view_close", Json{{"screen", "saisie"}}).ok());
  EXPECT_EQ(loop.pendingTimers(), 0u) << "leaving the tab stops the mark";
  auto reopened = test::callNow(table, "view_open", Json{{"screen", "saisie"}});
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ((*reopened)["view"]["category"], "Envie");
  EXPECT_EQ((*reopened)["view"]["date"], "2025-03-03");
  EXPECT_EQ((*reopened)["view"]["justSaved"], false);
}

TEST_F(EntryFormTest, ThePageNamesExactlyTheTablesIntents) {
  // The non-empty check keeps the comparison from passing when both lists come back empty.
  EXPECT_FALSE(test::tableIntents(table, "saisie").empty());
  EXPECT_EQ(test::tableIntents(table, "saisie"), test::pageIntents("saisie"));
}

}  // namespace
}  // namespace orvane
