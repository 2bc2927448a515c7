// The history's rules: sort orders with their ties and arrows, two-step delete, search, the window
// of rows, exports handed to the downloads, import through the file chooser with its
// confirmation, and the 2200 ms notices on virtual time.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>

#include "ledger/TransactionsCsv.h"
#include "platform/ManualEventLoop.h"
#include "platform/SqliteDeviceStore.h"
#include "tests/support/TempDir.h"
#include "tests/ui/ScreenIntents.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/vault/BindingFakes.h"
#include "ui/HistoryModel.h"

namespace orvane {
namespace {

// Builds a visible entry with a fixed cycle and update time; an empty description falls back to
// the id so searches can find rows by their id.
Transaction entry(const std::string& id, const std::string& date, double montant, const std::string& description = "",
                  const std::string& panier = "Envie", const std::string& sous = "Sortie") {
  Transaction t;
  t.setText(Transaction::Field::Id, id);
  t.setText(Transaction::Field::Date, date);
  t.setText(Transaction::Field::Cycle, "2025 mars");
  t.setText(Transaction::Field::Description, description.empty() ? id : description);
  t.setMontant(montant);
  t.setText(Transaction::Field::Panier, panier);
  t.setText(Transaction::Field::SousCategorie, sous);
  t.setText(Transaction::Field::UpdatedAt, "2025-03-01T00:00:00.000Z");
  return t;
}

// Keeps each saved file's media type and text under its name and answers with a path in a fixed
// folder; setting `fail` makes every save return an Io error.
class RecordingDownloads final : public Downloads {
 public:
  Result<std::string> save(const std::string& name, const std::string& mediaType, const std::string& text) override {
    if (fail) return Error(ErrorKind::Io, "disque plein");
    files[name] = {mediaType, text};
    return "/home/moi/Téléchargements/" + name;
  }
  std::map<std::string, std::pair<std::string, std::string>> files;
  bool fail = false;
};

// Answers at once with `answer`, where an empty optional plays a cancelled chooser; each title and
// filter asked for is recorded.
class FakeFilePicker final : public FilePicker {
 public:
  void pickFile(const std::string& title, const FileFilter& filter,
                std::function<void(std::optional<std::string>)> done) override {
    titles.push_back(title);
    filters.push_back(filter);
    done(answer);
  }
  std::optional<std::string> answer;
  std::vector<std::string> titles;
  std::vector<FileFilter> filters;
};

// Fixture building the whole stack on a temporary SQLite database: cache over the database, store
// over the cache, binding over both; members are built in this order, so each part exists before
// the next uses it.
class HistoryTest : public ::testing::Test {
 protected:
  HistoryTest() {
    history.install(table);
    hub.add("historique", history);
    hub.install(table);
  }

  Json open() {
    auto r = test::callNow(table, "view_open", Json{{"screen", "historique"}});
    EXPECT_TRUE(r.ok());
    return r.ok() ? (*r)["view"] : Json();
  }
  Result<Json> call(const std::string& name, const Json& args = Json::object()) {
    return test::callNow(table, name, args);
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    const Json view = history.view();
    for (const auto& row : view["rows"]) out.push_back(row["id"]);
    return out;
  }
  std::vector<std::string> sortLabels() const {
    std::vector<std::string> out;
    const Json view = history.view();
    for (const auto& b : view["sort"]) out.push_back(b["label"]);
    return out;
  }
  // The ofstream is a temporary destroyed at the end of the statement, so the bytes are flushed
  // and the file closed before the path is returned.
  std::string writeFile(const std::string& name, const std::string& bytes) {
    const auto path = files.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  test::TempDir data;
  test::TempDir files;
  ManualEventLoop loop;
  ManualClock clock{1741003200000};  // 2025-03-03T12:00:00Z
  test::MemorySettingsStore settings;
  std::unique_ptr<DeviceDatabase> database = openTarnixDatabase(data.path().string());
  DeviceCache cache{loop, *database};
  LedgerStore store{loop, clock, cache, "dev"};
  test::FakeFolderPicker folders;
  VaultBinding binding{store, cache, *database, &settings, folders};
  RecordingDownloads downloads;
  FakeFilePicker picker;
  HistoryModel history{store, binding, downloads, picker};
  // The hub goes first: it lets go of the models when it goes.
  test::RecordingSink sink;
  ViewHub hub{loop, sink};
  CommandTable table;
};

// Date compares dates, Montant compares absolute amounts, and each tie falls to the date and then
// to the id, so no two distinct entries compare equal.
TEST_F(HistoryTest, ComparatorBreaksTiesByDateThenId) {
  struct Case {
    Transaction a, b;
    SortKey key;
    bool before;
  };
  const Case cases[] = {
      {entry("x", "2025-03-01", -5), entry("y", "2025-03-02", -5), SortKey::Date, true},
      {entry("y", "2025-03-01", -5), entry("x", "2025-03-01", -5), SortKey::Date, false},  // same date: by id
      {entry("x", "2025-03-01", -5), entry("y", "2025-03-01", 1), SortKey::Date, true},
      {entry("x", "2025-03-09", 300), entry("y", "2025-03-01", -500), SortKey::Montant, true},  // |300| < |−500|
      {entry("x", "2025-03-09", -5), entry("y", "2025-03-01", 5), SortKey::Montant, false},     // equal: by date
      {entry("x", "2025-03-01", -5), entry("y", "2025-03-01", 5), SortKey::Montant, true},      // then by id
  };
  for (const auto& c : cases) {
    EXPECT_EQ(historyBefore(c.a, c.b, c.key), c.before) << c.a.id() << c.a.date() << " vs " << c.b.id() << c.b.date();
    // An entry never sorts before itself, which std::sort needs from a comparator.
    EXPECT_FALSE(historyBefore(c.a, c.a, c.key)) << "irreflexive";
  }
}

// Entries a and b share a date, a and d share the amount 300, so every tie rule shows in the
// orders below.
TEST_F(HistoryTest, SortButtonsFlipTheActiveKeyAndStartTheOtherDescending) {
  store.setTransactions({entry("a", "2025-03-02", 300), entry("c", "2025-03-05", -500), entry("b", "2025-03-02", -50),
                         entry("d", "2025-03-01", 300)});
  open();
  // Descending, ties run by descending id too: b comes before a on 2025-03-02.
  EXPECT_EQ(ids(), (std::vector<std::string>{"c", "b", "a", "d"})) << "latest date first, then greatest id";
  EXPECT_EQ(sortLabels(), (std::vector<std::string>{"Date ↓", "Montant"}));

  ASSERT_TRUE(call("historique.sort", Json{{"key", "date"}}).ok());
  EXPECT_EQ(ids(), (std::vector<std::string>{"d", "a", "b", "c"}));
  EXPECT_EQ(sortLabels(), (std::vector<std::string>{"Date ↑", "Montant"}));

  ASSERT_TRUE(call("historique.sort", Json{{"key", "montant"}}).ok());
  EXPECT_EQ(ids(), (std::vector<std::string>{"c", "a", "d", "b"})) << "−500 first; equal 300s latest date first";
  EXPECT_EQ(sortLabels(), (std::vector<std::string>{"Date", "Montant ↓"}));

  ASSERT_TRUE(call("historique.sort", Json{{"key", "montant"}}).ok());
  EXPECT_EQ(ids(), (std::vector<std::string>{"b", "d", "a", "c"}));
  EXPECT_EQ(sortLabels(), (std::vector<std::string>{"Date", "Montant ↑"}));

  // An unknown key is rejected, and sorting never reorders the store, whose front stays "a".
  EXPECT_FALSE(call("historique.sort", Json{{"key", "taille"}}).ok());
  // The store's own order is untouched.
  EXPECT_EQ(store.transactions().front().id(), "a");
  // Showing the screen again starts from date, descending.
  ASSERT_TRUE(call("view_close", Json{{"screen", "historique"}}).ok());
  open();
  EXPECT_EQ(sortLabels(), (std::vector<std::string>{"Date ↓", "Montant"}));
}

// Rows come in date-descending order, so a is row 0 and b row 1; at most one row is armed at a
// time.
TEST_F(HistoryTest, DeleteArmsThenRemovesAndFocusLossDisarms) {
  store.setTransactions({entry("a", "2025-03-02", -1), entry("b", "2025-03-01", -2)});
  open();
  ASSERT_TRUE(call("historique.delete", Json{{"id", "a"}}).ok());
  Json rows = history.view()["rows"];
  EXPECT_EQ(rows[0]["armed"], true);
  EXPECT_EQ(rows[0]["deleteLabel"], "Confirmer ?");
  EXPECT_EQ(rows[1]["deleteLabel"], "✕");

  // Arming B disarms A; nothing is deleted.
  ASSERT_TRUE(call("historique.delete", Json{{"id", "b"}}).ok());
  rows = history.view()["rows"];
  EXPECT_EQ(rows[0]["armed"], false);
  EXPECT_EQ(rows[1]["armed"], true);
  EXPECT_EQ(store.visibleTransactions().size(), 2u);

  // A's button losing focus does not disarm B; B's does.
  ASSERT_TRUE(call("historique.disarm", Json{{"id", "a"}}).ok());
  EXPECT_EQ(history.view()["rows"][1]["armed"], true);
  ASSERT_TRUE(call("historique.disarm", Json{{"id", "b"}}).ok());
  EXPECT_EQ(history.view()["rows"][1]["armed"], false);

  // Two presses on one row delete it.
  ASSERT_TRUE(call("historique.delete", Json{{"id", "b"}}).ok());
  ASSERT_TRUE(call("historique.delete", Json{{"id", "b"}}).ok());
  EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));
  // The deleted entry stays in the store as a tombstone at its place and only leaves the visible
  // rows.
  EXPECT_TRUE(store.transactions()[1].isTombstone());
  EXPECT_FALSE(call("historique.delete", Json{{"id", ""}}).ok());
}

TEST_F(HistoryTest, SearchNarrowsByAnyShownTextAndCounts) {
  store.setTransactions({entry("1", "2025-03-02", -800, "Loyer; charges", "Besoin", "Logement"),
                         entry("2", "2025-02-14", -1234.5, "Télévision", "Envie", "Shopping"),
                         entry("3", "2025-03-01", 2000, "Paie", "Revenus", "Salaire"),
                         entry("4", "2025-03-03", -20, "Livret", "Épargne", "Épargne de sécurité")});
  open();
  struct Case {
    const char* query;
    std::vector<std::string> ids;
  };
  // Matching ignores case and accents, finds dates by prefix and amounts in grouped or plain form,
  // and needs every word of the query in the same row; a blank query shows all rows in the current
  // order.
  const Case cases[] = {
      {"loyer", {"1"}},        {"LOGEMENT", {"1"}},          {"television", {"2"}}, {"epargne", {"4"}},
      {"2025-02", {"2"}},      {"1 234,50", {"2"}},          {"1234.5", {"2"}},     {"-800", {"1"}},
      {"revenus paie", {"3"}}, {"  ", {"4", "1", "3", "2"}}, {"2025-03 sortie", {}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(call("historique.search", Json{{"query", c.query}}).ok());
    EXPECT_EQ(ids(), c.ids) << c.query;
  }
  ASSERT_TRUE(call("historique.search", Json{{"query", "2025-03"}}).ok());
  Json v = history.view();
  // With a query, "counter" reads matches over all visible entries and "total" counts the matches.
  EXPECT_EQ(v["counter"], "3 sur 4");
  EXPECT_EQ(v["total"], 3);
  ASSERT_TRUE(call("historique.search", Json{{"query", "zzz "}}).ok());
  EXPECT_EQ(history.view()["noMatch"], "Aucune opération ne correspond à « zzz ».");
  // A change of the entries is searched at once.
  store.add(entry("", "2025-03-04", -3, "zzz pizza"));
  EXPECT_EQ(history.view()["counter"], "1 sur 5");
  ASSERT_TRUE(call("historique.search", Json{{"query", ""}}).ok());
  v = history.view();
  EXPECT_EQ(v["counter"], "");
  EXPECT_EQ(v["noMatch"], "");
  EXPECT_EQ(v["total"], 5);
}

// All entries share one date, so the default order is descending id and offset 990 holds ids 0009
// down to 0000.
TEST_F(HistoryTest, ViewCarriesOnlyTheAskedWindowOfRows) {
  std::vector<Transaction> many;
  for (int i = 0; i < 1000; ++i) {
    char id[8];
    // "%04d" gives four digits plus the terminator, which fits the eight-byte buffer for every
    // value below 10000.
    std::snprintf(id, sizeof id, "%04d", i);
    many.push_back(entry(id, "2025-03-01", -1));
  }
  store.setTransactions(std::move(many));
  Json v = open();
  EXPECT_EQ(v["total"], 1000);
  EXPECT_EQ(v["rows"].size(), static_cast<size_t>(HistoryModel::kDefaultRows));
  ASSERT_TRUE(call("historique.show_rows", Json{{"offset", 990}, {"count", 40}}).ok());
  v = history.view();
  EXPECT_EQ(v["offset"], 990);
  ASSERT_EQ(v["rows"].size(), 10u);
  EXPECT_EQ(v["rows"][0]["id"], "0009");
  EXPECT_EQ(v["rows"][9]["id"], "0000");
  // A negative offset is clamped to 0 and the count to kMaxRows.
  ASSERT_TRUE(call("historique.show_rows", Json{{"offset", -5}, {"count", 100000}}).ok());
  v = history.view();
  EXPECT_EQ(v["offset"], 0);
  EXPECT_EQ(v["rows"].size(), static_cast<size_t>(HistoryModel::kMaxRows));
}

// The orders and search texts are patched when a few entries come or go: after any mix of adds,
// deletes, edits and replaced lists, every order and search shows what a model made afresh shows.
TEST_F(HistoryTest, PatchedCachesShowWhatFreshOnesShow) {
  // A fixed seed makes the same mix of steps on every run; pick(n) gives a value in [0, n).
  std::mt19937 random(7);
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Few dates and amounts, so that ties are everywhere.
  const auto someEntry = [&](const std::string& id) {
    return entry(id, "2025-03-0" + std::to_string(1 + pick(4)), -(1 + pick(5)) * (pick(2) ? 1.0 : -1.0),
                 "achat " + std::to_string(pick(6)));
  };
  std::vector<Transaction> start;
  for (int i = 0; i < 40; ++i) start.push_back(someEntry("e" + std::to_string(i)));
  store.setTransactions(start);
  open();
  loop.runUntilIdle();  // the search texts, made on a worker

  // The rows in the order `key`, descending or not, whatever the model's sort was.
  const auto rowsOf = [&](HistoryModel& model, const std::string& key, bool ascending, const std::string& query) {
    EXPECT_TRUE(model.sort(key).ok());
    const Json sort = model.view()["sort"];
    const std::string label = sort[key == "date" ? 0 : 1]["label"];
    if (label.ends_with("↑") != ascending) {
      EXPECT_TRUE(model.sort(key).ok());
    }
    model.search(query);
    model.showRows(0, HistoryModel::kMaxRows);
    std::vector<std::string> out;
    const Json view = model.view();
    for (const auto& row : view["rows"]) out.push_back(row["id"]);
    // The search is cleared after reading so the next call starts from the whole list.
    model.search("");
    return out;
  };
  for (int step = 0; step < 60; ++step) {
    const auto& visible = store.visibleTransactions();
    // With nothing visible pick(1) always gives 0, so only an add is possible; otherwise add,
    // remove, edit and replace each have a quarter, and the replace only acts once in eight.
    switch (pick(visible.empty() ? 1 : 4)) {
      case 0:
        store.add(someEntry(""));
        break;
      case 1:
        store.remove(std::string(visible[static_cast<size_t>(pick(static_cast<int>(visible.size())))].id()));
        break;
      case 2: {
        // The edit goes through a full replaced list, tombstones included, as an import or sync
        // would.
        std::vector<Transaction> edited = store.transactions();
        auto& t = edited[static_cast<size_t>(pick(static_cast<int>(edited.size())))];
        t.setMontant(-(1 + pick(5)));
        store.setTransactions(std::move(edited));
        break;
      }
      default:
        if (pick(8) == 0) store.setTransactions(start);
        break;
    }
    // Lets the worker finish the search texts before the fresh model is compared.
    loop.runUntilIdle();
    // A new model builds its orders and search texts from scratch, so any drift in the patched
    // ones shows as a difference.
    HistoryModel fresh{store, binding, downloads, picker};
    for (const char* key : {"date", "montant"}) {
      for (const bool ascending : {false, true}) {
        for (const char* query : {"", "achat 3", "-2"}) {
          ASSERT_EQ(rowsOf(history, key, ascending, query), rowsOf(fresh, key, ascending, query))
              << "step " << step << ", " << key << (ascending ? " ascending" : "") << ", query «" << query << "»";
        }
      }
    }
  }
}

// With no visible entry both exports are disabled and the CSV command fails without writing a
// file.
TEST_F(HistoryTest, ExportsLandInDownloadsWithTodaysNamesAndANotice) {
  open();
  EXPECT_EQ(history.view()["exportsEnabled"], false);
  EXPECT_EQ(history.view()["empty"], true);
  EXPECT_FALSE(call("historique.export_csv").ok()) << "nothing to export";
  EXPECT_TRUE(downloads.files.empty());

  store.setTransactions({entry("a", "2025-03-02", -1234.5, "Loyer; charges"), entry("b", "2025-03-01", 3)});
  store.remove("b");
  EXPECT_EQ(history.view()["exportsEnabled"], true);

  std::optional<Result<Json>> answer;
  // The export finishes on the loop, so it is dispatched with a callback and the loop is run
  // before the answer is read.
  table.dispatch("historique.export_csv", Json::object(), [&](Result<Json> r) { answer.emplace(std::move(r)); });
  loop.runUntilIdle();
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_EQ((**answer)["path"], "/home/moi/Téléchargements/transactions-2025-03-03.csv");
  const auto& csv = downloads.files.at("transactions-2025-03-03.csv");
  EXPECT_EQ(csv.first, "text/csv;charset=utf-8");
  EXPECT_EQ(csv.second, transactionsToCsv(store.visibleTransactions()));
  // Only visible entries are exported: fields are split by semicolons, a description holding one
  // is quoted, the amount uses grouped French formatting with a euro sign, and no newline follows
  // the last row.
  EXPECT_EQ(csv.second,
            "Date;Cycle mensuel;Description;Montant;Panier;Sous-catégorie\n"
            "2025-03-02;2025 mars;\"Loyer; charges\";-1\u202F234,50 €;Envie;Sortie");
  EXPECT_EQ(history.notice(), "Fichier enregistré : /home/moi/Téléchargements/transactions-2025-03-03.csv");
  EXPECT_EQ(history.view()["noticeFailed"], false);

  answer.reset();
  table.dispatch("historique.export_json", Json::object(), [&](Result<Json> r) { answer.emplace(std::move(r)); });
  loop.runUntilIdle();
  ASSERT_TRUE(answer && answer->ok());
  const auto& backup = downloads.files.at("tarnix-2025-03-03.json");
  EXPECT_EQ(backup.first, "application/json");
  EXPECT_EQ(backup.second, binding.exportJSON());
  // The JSON backup comes from the binding and keeps the removed entry b.
  EXPECT_EQ(Json::parse(backup.second)["transactions"].size(), 2u) << "the backup keeps tombstones";

  // The notice lasts exactly 2200 ms of the loop's virtual time.
  loop.advance(2199);
  EXPECT_FALSE(history.notice().empty());
  loop.advance(1);
  EXPECT_EQ(history.notice(), "");

  // A failed save gives an error answer and a notice marked failed, carrying the downloads'
  // message.
  downloads.fail = true;
  answer.reset();
  table.dispatch("historique.export_csv", Json::object(), [&](Result<Json> r) { answer.emplace(std::move(r)); });
  loop.runUntilIdle();
  ASSERT_TRUE(answer && !answer->ok());
  EXPECT_EQ(history.notice(), "Export impossible : disque plein");
  EXPECT_EQ(history.view()["noticeFailed"], true);
}

TEST_F(HistoryTest, ImportAsksThenRestoresOrReportsAndNoticesClear) {
  store.setTransactions({entry("old", "2025-03-02", -1)});
  open();
  // Cancelled chooser: nothing asked.
  ASSERT_TRUE(call("historique.import").ok());
  ASSERT_EQ(picker.filters.size(), 1u);
  EXPECT_EQ(picker.filters[0].patterns, (std::vector<std::string>{"*.json"}));
  EXPECT_EQ(picker.filters[0].mediaTypes, (std::vector<std::string>{"application/json"}));
  EXPECT_EQ(history.view()["confirmImport"], false);

  // The backup begins with a UTF-8 byte-order mark, which the import accepts.
  const std::string backup = writeFile("sauvegarde.json",
                                       "\xEF\xBB\xBF"
                                       R"({"version": 1, "transactions": [
      {"id": "new", "date": "2025-03-01", "cycle": "2025 mars", "description": "Restauré", "montant": 5,
       "panier": "Revenus", "sousCategorie": "Vente"}], "config": {"cibles": {"Besoin": 50}}})");
  // From here the chooser returns this file, so each import asks for confirmation instead of
  // stopping.
  picker.answer = backup;

  // Declined: nothing changes, no notice.
  ASSERT_TRUE(call("historique.import").ok());
  EXPECT_EQ(history.view()["confirmImport"], true);
  ASSERT_TRUE(call("historique.import_cancel").ok());
  loop.runUntilIdle();
  EXPECT_EQ(history.view()["confirmImport"], false);
  EXPECT_EQ(store.visibleTransactions().front().id(), "old");
  EXPECT_EQ(history.notice(), "");

  // Confirmed: the file replaces the ledger.
  ASSERT_TRUE(call("historique.import").ok());
  std::optional<Result<Json>> answer;
  table.dispatch("historique.import_confirm", Json::object(), [&](Result<Json> r) { answer.emplace(std::move(r)); });
  loop.runUntilIdle();
  ASSERT_TRUE(answer && answer->ok());
  ASSERT_EQ(store.visibleTransactions().size(), 1u);
  EXPECT_EQ(store.visibleTransactions().front().id(), "new");
  EXPECT_EQ(store.config().cible("Besoin"), 50);
  EXPECT_EQ(history.notice(), "Données restaurées.");
  EXPECT_EQ(history.view()["noticeFailed"], false);
  EXPECT_EQ(ids(), (std::vector<std::string>{"new"}));
  loop.advance(2200);
  EXPECT_EQ(history.notice(), "");

  // Broken files change nothing and say why.
  struct Case {
    const char* name;
    std::string bytes;
    const char* start;
  };
  // Each broken file must leave the restored ledger as it is and give a failed notice longer than
  // its prefix, so the reason is always spelled out.
  const Case broken[] = {
      {"pas-json.json", "{ pas du json", "Import impossible : JSON invalide à la ligne 1, colonne 3."},
      {"sans-liste.json", R"({"transactions": {}})",
       "Import impossible : Format JSON invalide : « transactions » manquant."},
      {"latin1.json", "{\"transactions\": [{\"description\": \"\xE9t\xE9\"}]}",
       "Import impossible : le fichier n’est pas un texte UTF-8."},
  };
  for (const auto& c : broken) {
    picker.answer = writeFile(c.name, c.bytes);
    ASSERT_TRUE(call("historique.import").ok());
    table.dispatch("historique.import_confirm", Json::object(), [](Result<Json>) {});
    loop.runUntilIdle();
    EXPECT_TRUE(history.notice().starts_with(c.start)) << c.name << ": " << history.notice();
    EXPECT_GT(history.notice().size(), std::string_view("Import impossible : ").size());
    EXPECT_EQ(history.view()["noticeFailed"], true) << c.name;
    EXPECT_EQ(store.visibleTransactions().front().id(), "new") << c.name;
  }
  // A file gone between the pick and the read.
  picker.answer = (files.path() / "disparu.json").string();
  ASSERT_TRUE(call("historique.import").ok());
  table.dispatch("historique.import_confirm", Json::object(), [](Result<Json>) {});
  loop.runUntilIdle();
  EXPECT_TRUE(history.notice().starts_with("Import impossible : fichier illisible")) << history.notice();
  loop.advance(2200);
  EXPECT_EQ(history.notice(), "");
  // The view's own notice field empties with the notice.
  EXPECT_EQ(history.view()["notice"], "");
}

// The page's intents for "historique" must match exactly the commands the table installs under
// that name.
TEST_F(HistoryTest, ThePageNamesExactlyTheTablesIntents) {
  EXPECT_FALSE(test::tableIntents(table, "historique").empty());
  EXPECT_EQ(test::tableIntents(table, "historique"), test::pageIntents("historique"));
}

}  // namespace
}  // namespace orvane
