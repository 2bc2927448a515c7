// The statement check tab's rules: the file read on a worker, the column choice and its lines, the
// range, the findings one at a time, and the reset when the tab is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "ledger/LedgerStore.h"
#include "platform/Clock.h"
#include "platform/ManualEventLoop.h"
#include "statements/StatementCsv.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/vault/BindingFakes.h"
#include "ui/StatementCheckModel.h"

namespace orvane {
namespace {

using F = Transaction::Field;
namespace fs = std::filesystem;

// Cache sink that keeps nothing and calls `done` with success right away, when a callback is
// given.
class NullCache final : public LedgerCacheSink {
 public:
  void saveLedger(LedgerData, std::function<void(Status)> done) override {
    if (done) done(Status::success());
  }
};

// Builds a minimal ledger entry. Only id, date, amount and description vary; panier, sub-category
// and update stamp are fixed.
Transaction entry(const std::string& id, const std::string& date, double montant, const std::string& description) {
  Transaction t;
  t.setText(F::Id, id);
  t.setText(F::Date, date);
  t.setText(F::Description, description);
  t.setMontant(montant);
  t.setText(F::Panier, "Besoin");
  t.setText(F::SousCategorie, "Courses");
  t.setText(F::UpdatedAt, "2025-01-01T00:00:00.000Z");
  return t;
}

// txId and statement enter the record only when given. So the tests' missing-app items carry no
// txId, and missing-bank items carry no statement.
ReconcileItem item(const std::string& id, const std::string& type, const std::string& txId = {},
                   std::optional<StatementLine> statement = std::nullopt) {
  Json record{{"id", id}, {"type", type}, {"updatedAt", "2025-01-01T00:00:00.000Z"}};
  if (!txId.empty()) record["txId"] = txId;
  if (statement) record["statement"] = statement->toJson();
  return ReconcileItem{record};
}

// The hash comes from statementHash over the same date, amount and label, so finding ids built
// from it, such as "m:" + hash + ":t-a", can be predicted in the tests.
StatementLine line(const std::string& date, double montant, const std::string& libelle) {
  return StatementLine{date, montant, libelle, statementHash(date, montant, libelle)};
}

// Debit/credit layout: four lines, one row without a date.
constexpr const char* kDebitCredit =
    "Date;Libellé;Débit euros;Crédit euros\n"
    "05/01/2025;Loyer;800,00;\n"
    "10/01/2025;Café;3,00;\n"
    "pas une date;Rien;1;\n"
    "15/01/2025;Salaire;;2000,00\n"
    "28/01/2025;Cinéma;25,00;\n";

// The model is registered under screen "import" in the hub. The hub's view_open/view_close and the
// model's import.* intents go into one table. Each test writes its files in its own temp
// directory, named from the random seed and the test name and removed by the destructor.
class StatementCheckModelTest : public ::testing::Test {
 protected:
  StatementCheckModelTest() {
    hub.add("import", model);
    hub.install(table);
    model.install(table);
    dir = fs::temp_directory_path() /
          ("orvane-import-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  ~StatementCheckModelTest() override { fs::remove_all(dir); }

  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // Draining the loop after each intent lets worker reads and coalesced view events finish before
  // the test looks at the view.
  Result<Json> call(const std::string& name, const Json& args = Json::object()) {
    auto r = test::callNow(table, name, args);
    loop.runUntilIdle();
    return r;
  }
  // Opens the tab, picks a file with these bytes and lets the worker read it.
  void open() { ASSERT_TRUE(call("view_open", Json{{"screen", "import"}}).ok()); }
  // import.pick must open the fake chooser. Its answer is the written path, and the worker reads
  // it on the next drain.
  void load(const std::string& bytes, const std::string& name = "releve.csv") {
    ASSERT_TRUE(call("import.pick").ok());
    ASSERT_TRUE(picker.done) << "the chooser was not opened";
    picker.answer(write(name, bytes));
    loop.runUntilIdle();
  }
  Json view() const { return model.view(); }
  Json tableView() const { return model.view()["pick"]["table"]; }
  Json card() const { return model.view()["check"]["item"]; }

  ManualClock clock{1738404000000};
  test::HoldingLoop loop;  // a ManualEventLoop whose workers can be held
  NullCache cache;
  LedgerStore store{loop, clock, cache, "device"};
  test::FakeFilePicker picker;
  test::RecordingSink sink;
  StatementCheckModel model{store, picker};  // outlives the hub
  ViewHub hub{loop, sink};
  CommandTable table;
  fs::path dir;
};

// Tiles count 4 columns, 4 lines read and 1 ignored (the "pas une date" row). Debits become
// negative and credits positive: Loyer 800,00 gives -800. Salaire is rows[2] because the dateless
// row is dropped.
TEST_F(StatementCheckModelTest, PickingReadsTheFileAndDetectsItsColumns) {
  open();
  Json v = view();
  EXPECT_EQ(v["step"], 1);
  EXPECT_EQ(v["title"], "Contrôle du relevé");
  EXPECT_EQ(v["subtitle"],
            "Déposez votre relevé bancaire (CSV). L'app compare chaque opération à vos transactions saisies.");
  EXPECT_TRUE(v["pick"]["table"].is_null());

  load(kDebitCredit);
  EXPECT_EQ(picker.filter.patterns.front(), "*.csv");
  EXPECT_EQ(picker.filter.mediaTypes, std::vector<std::string>{"text/csv"});
  const Json t = tableView();
  ASSERT_TRUE(t.is_object());
  EXPECT_EQ(t["tiles"], (Json::array({Json{{"label", "Colonnes"}, {"value", 4}}, Json{{"label", "Lues"}, {"value", 4}},
                                      Json{{"label", "Ignorées"}, {"value", 1}}})));
  EXPECT_EQ(t["mode"], "debitCredit");
  EXPECT_EQ(t["columns"], (Json{{"date", 0}, {"label", 1}, {"amount", -1}, {"debit", 2}, {"credit", 3}}));
  ASSERT_EQ(t["options"].size(), 5u);
  // The options list starts with the "not selected" value -1, then one entry per column: 1 + 4 =
  // 5. So options[2] is column 1, "Libellé".
  EXPECT_EQ(t["options"][0], (Json{{"value", -1}, {"label", "— non sélectionné —"}}));
  EXPECT_EQ(t["options"][2], (Json{{"value", 1}, {"label", "Libellé"}}));
  EXPECT_EQ(t["next"], (Json{{"text", "Suivant · 4 opérations"}, {"enabled", true}}));
  EXPECT_EQ(model.lines().rows[0].montant, -800);
  EXPECT_EQ(model.lines().rows[2].montant, 2000);
}

// Detection works from the header names and, as the "A;B;C" row shows, also from the values alone.
// When nothing can be detected, every column stays -1 and the mode is single.
TEST_F(StatementCheckModelTest, DetectionPrefillsTheChoice) {
  struct Case {
    const char* csv;
    ColumnChoice expected;
  };
  const Case cases[] = {
      {"Date;Libellé;Montant\n15/01/2025;Café;-3,50\n", {0, 1, AmountColumns::Kind::Single, 2, -1, -1}},
      {"A;B;C\n15/01/2025;Café;-3,50\n", {0, 1, AmountColumns::Kind::Single, 2, -1, -1}},
      // Nothing to detect: every column -1, mode "single"; no line, "Suivant" disabled.
      {"x;y\na;b\n", {-1, -1, AmountColumns::Kind::Single, -1, -1, -1}},
  };
  open();
  for (const auto& c : cases) {
    load(c.csv);
    EXPECT_EQ(model.columns(), c.expected) << c.csv;
    // import.change drops the table, so each case loads onto an empty first step.
    ASSERT_TRUE(call("import.change").ok());
    EXPECT_TRUE(tableView().is_null()) << "Changer drops the table";
  }
  load("x;y\na;b\n");
  // Zero lines still take the plural "opérations", and the forward button is disabled.
  EXPECT_EQ(tableView()["next"], (Json{{"text", "Suivant · 0 opérations"}, {"enabled", false}}));
}

// An empty file and a blank-only file give the same error, and neither leaves a table behind.
TEST_F(StatementCheckModelTest, UnreadableFilesShowTheirErrorAndKeepNoTable) {
  open();
  load("");
  EXPECT_EQ(view()["pick"]["error"], "Fichier vide ou format non reconnu.");
  load(" \n\r\n  \n");
  EXPECT_EQ(view()["pick"]["error"], "Fichier vide ou format non reconnu.");
  EXPECT_TRUE(tableView().is_null());

  ASSERT_TRUE(call("import.pick").ok());
  picker.answer((dir / "absent.csv").string());
  loop.runUntilIdle();
  // A missing file gives a read error naming the file in French quotes.
  EXPECT_EQ(view()["pick"]["error"], "Erreur de lecture : « absent.csv » : fichier introuvable");

  // A cancelled chooser clears the error and reads nothing.
  ASSERT_TRUE(call("import.pick").ok());
  picker.answer(std::nullopt);
  loop.runUntilIdle();
  EXPECT_EQ(view()["pick"]["error"], "");
  EXPECT_TRUE(tableView().is_null());
}

TEST_F(StatementCheckModelTest, WindowsEncodedStatementIsReadWithItsAccents) {
  open();
  // "Débit" and "Crédit" in Windows-1252 (é = 0xE9).
  load(
      "Date;Libell\xE9;D\xE9"
      "bit;Cr\xE9"
      "dit\n02/01/2025;Caf\xE9;3,00;\n");
  // The header is read with its accents, so "Débit"/"Crédit" are still recognised as the
  // debit/credit layout. options[3] is column 2, and the label comes out as "Café".
  const Json t = tableView();
  EXPECT_EQ(t["mode"], "debitCredit");
  EXPECT_EQ(t["options"][3]["label"], "Débit");
  ASSERT_EQ(model.lines().rows.size(), 1u);
  EXPECT_EQ(model.lines().rows[0].libelle, "Café");
}

// The rows apply their changes cumulatively, each on the state the previous one left. Debit/credit
// needs date, label, debit and credit; single needs date, label and amount. Date and label may
// share a column. An incomplete mapping counts 0 lines, and one line uses the singular
// "opération".
TEST_F(StatementCheckModelTest, MappingCompletenessDecidesTheForwardButton) {
  open();
  load("Date;Libellé;Montant;Débit;Crédit\n05/01/2025;Loyer;-800;800;\n");
  struct Case {
    const char* what;
    Json changes;  // [role, index] pairs applied in order, or a mode
    const char* text;
    bool enabled;
  };
  const Case cases[] = {
      {"detected debit/credit", Json::array(), "Suivant · 1 opération", true},
      {"no date", Json::array({Json::array({"date", -1})}), "Suivant · 0 opérations", false},
      {"date and label on one column", Json::array({Json::array({"date", 0}), Json::array({"label", 0})}),
       "Suivant · 1 opération", true},
      {"no label", Json::array({Json::array({"label", -1})}), "Suivant · 0 opérations", false},
      {"single without amount", Json::array({Json::array({"label", 1}), "single"}), "Suivant · 0 opérations", false},
      {"single complete", Json::array({Json::array({"amount", 2})}), "Suivant · 1 opération", true},
      {"back to debit/credit keeps its columns", Json::array({"debitCredit"}), "Suivant · 1 opération", true},
      {"debit/credit without credit", Json::array({Json::array({"credit", -1})}), "Suivant · 0 opérations", false},
  };
  for (const auto& c : cases) {
    for (const auto& change : c.changes) {
      if (change.is_string()) {
        ASSERT_TRUE(call("import.set_mode", Json{{"mode", change}}).ok());
      } else {
        ASSERT_TRUE(call("import.set_column", Json{{"role", change[0]}, {"index", change[1]}}).ok()) << c.what;
      }
    }
    EXPECT_EQ(tableView()["next"], (Json{{"text", c.text}, {"enabled", c.enabled}})) << c.what;
  }
  // Switching the mode keeps the columns of both modes.
  EXPECT_EQ(tableView()["columns"], (Json{{"date", 0}, {"label", 1}, {"amount", 2}, {"debit", 3}, {"credit", -1}}));
  // Back in single mode, the amount column 2 set earlier still holds. The mapping is complete and
  // Montant gives -800.
  ASSERT_TRUE(call("import.set_mode", Json{{"mode", "single"}}).ok());
  EXPECT_EQ(tableView()["mode"], "single");
  EXPECT_EQ(tableView()["next"]["enabled"], true);
  EXPECT_EQ(model.lines().rows.at(0).montant, -800);

  // Bad arguments are refused in French and change nothing.
  EXPECT_EQ(call("import.set_column", Json{{"role", "date"}, {"index", 5}}).error().message, "Colonne inconnue.");
  EXPECT_EQ(call("import.set_column", Json{{"role", "date"}, {"index", "1"}}).error().message, "Colonne inconnue.");
  EXPECT_EQ(call("import.set_column", Json{{"role", "note"}, {"index", 1}}).error().message,
            "Rôle de colonne inconnu : note");
  EXPECT_EQ(call("import.set_mode", Json{{"mode", "triple"}}).error().message, "Mode de montant inconnu : triple");
  EXPECT_EQ(tableView()["columns"]["date"], 0);
}

// The range starts at the earliest and latest line dates, converted from dd/mm/yyyy to ISO: 05 to
// 28 January. canStart needs both ends and from ≤ to.
TEST_F(StatementCheckModelTest, RangeStepTakesItsEndsFromTheLinesAndGuardsTheStart) {
  open();
  load(kDebitCredit);
  ASSERT_TRUE(call("import.next").ok());
  Json v = view();
  EXPECT_EQ(v["step"], 2);
  EXPECT_EQ(v["subtitle"], "Vérifiez la plage de dates avant de lancer la comparaison.");
  EXPECT_EQ(v["range"], (Json{{"from", "2025-01-05"}, {"to", "2025-01-28"}, {"canStart", true}}));

  struct Case {
    Json args;
    bool canStart;
  };
  // The cases are cumulative. An empty from fails; 29 is after 28 and fails; 28 equals 28 and
  // passes; an empty to fails; 06 to 27 passes.
  const Case cases[] = {
      {Json{{"from", ""}}, false},
      {Json{{"from", "2025-01-29"}}, false},
      {Json{{"from", "2025-01-28"}}, true},  // equal ends are accepted
      {Json{{"to", ""}}, false},
      {Json{{"from", "2025-01-06"}, {"to", "2025-01-27"}}, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(call("import.set_range", c.args).ok());
    EXPECT_EQ(view()["range"]["canStart"], c.canStart) << c.args.dump();
  }
  // set_range accepts only the ISO form, so "27/01/2025" is refused.
  EXPECT_EQ(call("import.set_range", Json{{"to", "27/01/2025"}}).error().message, "Date invalide : 27/01/2025");

  // "Retour" keeps the table and the columns; coming back recomputes the range from the lines.
  ASSERT_TRUE(call("import.back").ok());
  EXPECT_EQ(tableView()["columns"]["debit"], 2);
  // Dropping credit makes the mapping incomplete, so next stays on step 1. Restoring it and going
  // on resets the range start to 05, undoing the earlier narrowing to 06.
  ASSERT_TRUE(call("import.set_column", Json{{"role", "credit"}, {"index", -1}}).ok());
  ASSERT_TRUE(call("import.next").ok());
  EXPECT_EQ(view()["step"], 1) << "an incomplete mapping does not go on";
  ASSERT_TRUE(call("import.set_column", Json{{"role", "credit"}, {"index", 3}}).ok());
  ASSERT_TRUE(call("import.next").ok());
  EXPECT_EQ(view()["range"]["from"], "2025-01-05");
}

// With the range 01–20, the statement contributes Loyer, Café and Salaire. The ledger holds Loyer
// at -800 (a match), Café at -2.8 against -3, and Salle with no line.
TEST_F(StatementCheckModelTest, CheckOverANarrowedRangeLeavesTheOtherLinesOut) {
  store.setTransactions({entry("t-loyer", "2025-01-05", -800, "Loyer"), entry("t-cafe", "2025-01-10", -2.8, "Café"),
                         entry("t-gym", "2025-01-12", -30, "Salle")});
  open();
  load(kDebitCredit);
  ASSERT_TRUE(call("import.next").ok());
  ASSERT_TRUE(call("import.set_range", Json{{"from", "2025-01-01"}, {"to", "2025-01-20"}}).ok());
  ASSERT_TRUE(call("import.start").ok());
  const Json v = view();
  EXPECT_EQ(v["step"], 3);
  EXPECT_EQ(v["subtitle"], "Traitez les incohérences une par une.");
  // Loyer pairs silently; Café differs in amount; Salaire has no entry; Salle is not on the
  // statement; Cinéma (28th) is outside the range and takes no part.
  std::vector<std::string> ids;
  for (const auto& i : store.pendingReconcile()) ids.push_back(i.id());
  // The prefixes give the kind: "m:" is an amount difference with the entry id after the line key,
  // "s:" is a line missing from the app, and "b:" is an entry missing from the bank.
  EXPECT_EQ(ids,
            (std::vector<std::string>{"m:2025-01-10|-3.00|café:t-cafe", "s:2025-01-15|2000.00|salaire", "b:t-gym"}));
  EXPECT_EQ(v["check"]["count"], 3);
  EXPECT_EQ(v["check"]["countText"], "incohérences à traiter");
  const Json c = v["check"]["item"];
  EXPECT_EQ(c["type"], "amount-diff");
  EXPECT_EQ(c["badge"], "🟡 Montant différent");
  // Amounts are formatted in French, with a decimal comma and the euro sign. The app's side shows
  // the ledger amount and the bank's side the statement's.
  EXPECT_EQ(c["mine"], (Json{{"label", "Mon app"}, {"amount", "-2,80 €"}, {"text", "Café"}}));
  EXPECT_EQ(c["bank"], (Json{{"label", "Banque"}, {"amount", "-3,00 €"}, {"text", "Café"}}));
}

// The range step has the lines built on a worker; a build for columns chosen before is never
// taken, even when it ends after the lines of the columns chosen last.
TEST_F(StatementCheckModelTest, TheCheckTakesTheLinesOfTheColumnsChosenLast) {
  open();
  load(kDebitCredit);
  loop.hold = true;
  ASSERT_TRUE(call("import.next").ok());  // built with the label column, held
  loop.hold = false;
  ASSERT_TRUE(call("import.back").ok());
  ASSERT_TRUE(call("import.set_column", Json{{"role", "label"}, {"index", 2}}).ok());
  ASSERT_TRUE(call("import.next").ok());  // built with the debit column as label
  loop.release();
  loop.runUntilIdle();  // the first build ends last
  ASSERT_TRUE(call("import.start").ok());
  std::vector<std::string> ids;
  for (const auto& i : store.pendingReconcile()) ids.push_back(i.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"s:2025-01-05|-800.00|800,00", "s:2025-01-10|-3.00|3,00",
                                           "s:2025-01-15|2000.00|", "s:2025-01-28|-25.00|25,00"}));
}

// Pending findings open the tab straight on step 3. A missing-bank card shows the app entry, and
// one finding takes the singular count text.
TEST_F(StatementCheckModelTest, PendingFindingsOpenTheTabOnTheCheckStep) {
  store.setTransactions({entry("t-1", "2025-01-05", -12, "Pain")});
  store.setReconcileItems({item("b:t-1", "missing-bank", "t-1")});
  open();
  const Json v = view();
  EXPECT_EQ(v["step"], 3);
  EXPECT_EQ(v["check"]["count"], 1);
  EXPECT_EQ(v["check"]["countText"], "incohérence à traiter");
  EXPECT_EQ(v["check"]["item"]["badge"], "🔵 Dans l'app, absente du relevé");
  EXPECT_EQ(v["check"]["item"]["entry"], (Json{{"description", "Pain"},
                                               {"amount", {{"text", "-12,00 €"}, {"positive", false}}},
                                               {"date", "2025-01-05"},
                                               {"panier", "Besoin"}}));
  // No new statement while findings are pending: the chooser does not open.
  ASSERT_TRUE(call("import.pick").ok());
  // With findings pending, the chooser is not opened and a dropped file is refused.
  EXPECT_EQ(picker.opened, 0);
  EXPECT_FALSE(model.loadFile(write("x.csv", kDebitCredit)));

  // Once resolved, the check step says so; "Importer un autre relevé" leads to the empty first step.
  ASSERT_TRUE(call("import.resolve", Json{{"id", "b:t-1"}, {"action", "keep"}}).ok());
  EXPECT_EQ(view()["step"], 3);
  EXPECT_TRUE(card().is_null());
  ASSERT_TRUE(call("import.again").ok());
  EXPECT_EQ(view()["step"], 1);
  EXPECT_TRUE(tableView().is_null());
}

// The card always shows the first pending finding, here "s:create", whose empty label is shown as
// "—". Each loop step checks the card's id before resolving, so the findings come up in the order
// they were stored.
TEST_F(StatementCheckModelTest, EachResolutionActsOnTheCurrentFindingOnly) {
  const StatementLine cafe = line("2025-01-10", -3, "Café");
  const StatementLine pain = line("2025-01-11", -2, "");
  store.setTransactions({entry("t-a", "2025-01-10", -2.8, "Café"), entry("t-b", "2025-01-12", -30, "Salle"),
                         entry("t-c", "2025-01-13", -7, "Kiosque"), entry("t-d", "2025-01-14", -4, "Bus")});
  store.setReconcileItems({
      item("s:create", "missing-app", {}, pain),
      item("s:ignore", "missing-app", {}, cafe),
      item("b:keep", "missing-bank", "t-b"),
      item("b:delete", "missing-bank", "t-c"),
      item("b:ignore", "missing-bank", "t-d"),
      item("m:bank", "amount-diff", "t-a", cafe),
      item("m:mine", "amount-diff", "t-d", cafe),
  });
  open();
  Json c = card();
  EXPECT_EQ(c["badge"], "🟠 Dans le relevé, absente de l'app");
  EXPECT_EQ(c["label"], "—") << "a line without label";
  EXPECT_EQ(c["amount"], (Json{{"text", "-2,00 €"}, {"positive", false}}));
  EXPECT_EQ(c["date"], "2025-01-11");
  EXPECT_EQ(c["linkText"], "C'est la même que… ▼");

  // A click on a finding that is not the current one does nothing.
  ASSERT_TRUE(call("import.resolve", Json{{"id", "b:keep"}, {"action", "keep"}}).ok());
  // Resolving an id that is not the current one returns ok but changes nothing: all 7 stay
  // pending.
  EXPECT_EQ(store.pendingReconcile().size(), 7u);
  EXPECT_EQ(call("import.resolve", Json{{"id", "s:create"}, {"action", "jeter"}}).error().message,
            "Action inconnue : jeter");

  struct Step {
    const char* id;
    const char* action;
  };
  // Each kind takes its own actions. Missing-app takes create or ignore, missing-bank takes keep,
  // delete or ignore, and amount-diff takes bank or mine.
  for (const Step& s :
       {Step{"s:create", "create"}, Step{"s:ignore", "ignore"}, Step{"b:keep", "keep"}, Step{"b:delete", "delete"},
        Step{"b:ignore", "ignore"}, Step{"m:bank", "bank"}, Step{"m:mine", "mine"}}) {
    ASSERT_EQ(card()["id"], s.id);
    ASSERT_TRUE(call("import.resolve", Json{{"id", s.id}, {"action", s.action}}).ok());
  }
  EXPECT_TRUE(store.pendingReconcile().empty());
  // A count of zero uses the plural text and has no card.
  EXPECT_EQ(view()["check"], (Json{{"count", 0}, {"countText", "incohérences à traiter"}, {"item", nullptr}}));

  std::map<std::string, Transaction> byId;
  for (const auto& t : store.transactions()) byId[std::string(t.id())] = t;
  // The created entry comes first in the list. Its empty label becomes "Sans libellé", and it
  // keeps the line's amount -2 and is reconciled.
  const Transaction& created = store.transactions().front();
  EXPECT_EQ(created.description(), "Sans libellé");
  EXPECT_EQ(created.montant(), -2);
  EXPECT_TRUE(created.reconciled());
  EXPECT_TRUE(byId["t-b"].reconciled());
  // Delete leaves t-c in the list as a tombstone, so the count is the 4 seeded entries plus the
  // created one: 5.
  EXPECT_TRUE(byId["t-c"].isTombstone());
  EXPECT_EQ(byId["t-a"].montant(), -3) << "the bank's amount";
  EXPECT_TRUE(byId["t-a"].reconciled());
  EXPECT_EQ(byId["t-d"].montant(), -4) << "Garder le mien keeps the amount";
  EXPECT_FALSE(byId["t-d"].reconciled());
  EXPECT_EQ(store.transactions().size(), 5u) << "the ignored line created nothing";

  // "Importer un autre relevé" gives the empty first step.
  ASSERT_TRUE(call("import.again").ok());
  EXPECT_EQ(view()["step"], 1);
  EXPECT_TRUE(tableView().is_null());
}

// The link panel of a missing-app finding lists the missing-bank findings whose entry still
// exists. b:gone points to no transaction and is left out. The 40 € entry is marked positive.
TEST_F(StatementCheckModelTest, LinkPanelListsThePendingEntriesStillThere) {
  const StatementLine cafe = line("2025-01-10", -3, "Café");
  store.setTransactions({entry("t-a", "2025-01-09", -2.5, "Café du coin"), entry("t-b", "2025-01-12", 40, "Remise")});
  store.setReconcileItems({
      item("s:cafe", "missing-app", {}, cafe),
      item("b:a", "missing-bank", "t-a"),
      item("b:gone", "missing-bank", "t-gone"),
      item("b:b", "missing-bank", "t-b"),
  });
  open();
  ASSERT_TRUE(call("import.toggle_link", Json{{"id", "s:cafe"}}).ok());
  Json c = card();
  EXPECT_EQ(c["linkText"], "C'est la même que… ▲");
  EXPECT_EQ(c["linkEmpty"], "");
  EXPECT_EQ(c["links"], (Json::array({
                            Json{{"id", "b:a"},
                                 {"description", "Café du coin"},
                                 {"amount", {{"text", "-2,50 €"}, {"positive", false}}},
                                 {"date", "2025-01-09"}},
                            Json{{"id", "b:b"},
                                 {"description", "Remise"},
                                 {"amount", {{"text", "40,00 €"}, {"positive", true}}},
                                 {"date", "2025-01-12"}},
                        })))
      << "the finding whose entry is gone is left out";
  // Toggling the panel a second time closes it, and the "links" key disappears.
  ASSERT_TRUE(call("import.toggle_link", Json{{"id", "s:cafe"}}).ok());
  EXPECT_FALSE(card().contains("links"));

  // Linking resolves both and appends the pair as an amount difference, shown last.
  ASSERT_TRUE(call("import.toggle_link", Json{{"id", "s:cafe"}}).ok());
  ASSERT_TRUE(call("import.link", Json{{"id", "s:cafe"}, {"bankId", "b:a"}}).ok());
  std::vector<std::string> ids;
  for (const auto& i : store.pendingReconcile()) ids.push_back(i.id());
  // Linking resolves s:cafe and b:a and appends "m:" + hash + ":t-a" at the end. The current card
  // then becomes b:gone, whose entry is missing.
  EXPECT_EQ(ids, (std::vector<std::string>{"b:gone", "b:b", "m:" + cafe.hash + ":t-a"}));
  EXPECT_EQ(card()["notFound"], "Transaction introuvable.");
  EXPECT_TRUE(card()["entry"].is_null());
}

// There are no missing-bank findings, so the panel's list is empty and shows its empty text. +5 €
// is marked positive.
TEST_F(StatementCheckModelTest, LinkPanelWithoutAnyEntryToLinkSaysSo) {
  store.setReconcileItems({item("s:x", "missing-app", {}, line("2025-01-10", 5, "Remboursement")),
                           item("m:y", "amount-diff", "t-none", line("2025-01-11", -5, "Boulangerie"))});
  open();
  ASSERT_TRUE(call("import.toggle_link", Json{{"id", "s:x"}}).ok());
  EXPECT_EQ(card()["links"], Json::array());
  EXPECT_EQ(card()["linkEmpty"], "Aucune transaction « sans relevé » disponible.");
  EXPECT_EQ(card()["amount"]["positive"], true);
  // "Ignorer" closes the panel; the amount difference without its entry shows "—".
  ASSERT_TRUE(call("import.resolve", Json{{"id", "s:x"}, {"action", "ignore"}}).ok());
  // After the ignore, the current card is the amount difference whose entry t-none does not exist.
  // The app side shows "—"; the bank side still shows the line's amount.
  EXPECT_EQ(card()["mine"]["amount"], "—");
  EXPECT_EQ(card()["bank"]["amount"], "-5,00 €");
}

// Reopening 100 ms after a close keeps step 2. Waiting kResetDelay after a close brings back the
// empty first step.
TEST_F(StatementCheckModelTest, LeavingTheTabResetsItAndDropsAReadUnderWay) {
  open();
  load(kDebitCredit);
  ASSERT_TRUE(call("import.next").ok());
  // The page re-creating the screen (closed and reopened at once) keeps the state.
  ASSERT_TRUE(call("view_close", Json{{"screen", "import"}}).ok());
  loop.advance(100);
  open();
  EXPECT_EQ(view()["step"], 2);
  // Leaving the tab resets it.
  ASSERT_TRUE(call("view_close", Json{{"screen", "import"}}).ok());
  loop.advance(StatementCheckModel::kResetDelay.count());
  open();
  EXPECT_EQ(view()["step"], 1);
  EXPECT_TRUE(tableView().is_null());

  // A file still being read when the tab is left is not shown afterwards.
  ASSERT_TRUE(call("import.pick").ok());
  // Held, the read stays under way: the view shows reading, and a second file is refused.
  loop.hold = true;
  picker.answer(write("r.csv", kDebitCredit));
  EXPECT_EQ(view()["pick"]["reading"], true);
  EXPECT_FALSE(model.acceptsFile()) << "one file at a time";
  ASSERT_TRUE(test::callNow(table, "view_close", Json{{"screen", "import"}}).ok());
  loop.advance(StatementCheckModel::kResetDelay.count());
  ASSERT_TRUE(test::callNow(table, "view_open", Json{{"screen", "import"}}).ok());
  // The tab was left and reset while the read was held. When the read ends it leaves no table, and
  // reading returns to false.
  loop.release();
  loop.runUntilIdle();
  EXPECT_TRUE(tableView().is_null());
  EXPECT_EQ(view()["pick"]["reading"], false);

  // A dropped file is read like a picked one, only on the empty first step.
  EXPECT_TRUE(model.acceptsFile());
  EXPECT_TRUE(model.loadFile(write("d.csv", kDebitCredit)));
  loop.runUntilIdle();
  EXPECT_EQ(tableView()["tiles"][1]["value"], 4);
  EXPECT_FALSE(model.acceptsFile());
  EXPECT_FALSE(model.loadFile(write("e.csv", kDebitCredit)));
  // Nor while another tab is shown.
  ASSERT_TRUE(call("view_close", Json{{"screen", "import"}}).ok());
  loop.advance(StatementCheckModel::kResetDelay.count());
  EXPECT_FALSE(model.acceptsFile());
  EXPECT_FALSE(model.loadFile(write("f.csv", kDebitCredit)));
}

TEST_F(StatementCheckModelTest, ViewEventsFollowResolutionsAndStoreChanges) {
  store.setReconcileItems({item("s:1", "missing-app", {}, line("2025-01-10", -3, "A")),
                           item("s:2", "missing-app", {}, line("2025-01-11", -4, "B"))});
  open();
  // Events are cleared after open, so only those caused by the resolve are counted.
  sink.events.clear();
  ASSERT_TRUE(call("import.resolve", Json{{"id", "s:1"}, {"action", "ignore"}}).ok());
  auto views = sink.named("view");
  ASSERT_EQ(views.size(), 1u) << "one coalesced event per turn";
  EXPECT_EQ(views[0]["view"]["check"]["count"], 1);
  // A finding resolved elsewhere (a sync) moves the view too.
  store.setReconcileItems({});
  loop.runUntilIdle();
  EXPECT_TRUE(sink.named("view").back()["view"]["check"]["item"].is_null());
}

// Reads the import screen's protocol.ts and takes every line indented by two spaces that starts
// with a quoted "import.<verb>" followed by ": ". That set must equal the table's "import." names,
// and there must be 12 of them. If the file cannot be opened, the page set is empty and the
// equality fails.
TEST_F(StatementCheckModelTest, ThePagesContractNamesExactlyTheIntents) {
  std::ifstream in(fs::path(ORVANE_SOURCE_DIR) / "ui" / "web" / "src" / "screens" / "import" / "protocol.ts");
  std::stringstream text;
  text << in.rdbuf();
  const std::string contract = text.str();
  const std::regex intent(R"re(^  "(import\.[a-z_]+)": )re", std::regex::multiline);
  std::set<std::string> page;
  for (std::sregex_iterator it(contract.begin(), contract.end(), intent), end; it != end; ++it) page.insert((*it)[1]);
  std::set<std::string> cpp;
  for (const auto& name : table.names())
    if (name.starts_with("import.")) cpp.insert(name);
  EXPECT_EQ(page, cpp);
  EXPECT_EQ(cpp.size(), 12u);
}

}  // namespace
}  // namespace orvane
