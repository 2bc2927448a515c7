// orvane-cli check, figures, export and merge, run in-process, and the binary's exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/CliCommand.h"
#include "common/JsonText.h"
#include "ledger/BudgetFigures.h"
#include "tests/support/CliRun.h"
#include "tests/support/TempDir.h"
#include "vault/LocalFolderBackend.h"
#include "vault/ReadVaultFolder.h"
#include "vault/VaultFormat.h"
#include "vault/VaultSync.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

using test::CommandRun;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the named vault command in-process and captures its exit status, standard output and
// standard error.
CommandRun run(const std::string& name, const std::vector<std::string>& args) {
  return test::runCliCommand(cli::vaultCommands(), name, args);
}

// Every entry gets sub-category "Autre" and an update stamp earlier than the snapshot's. Passing
// deleted=true sets DeletedAt, which makes the entry a tombstone.
Transaction entry(const std::string& id, const std::string& date, const std::string& cycle, double montant,
                  const std::string& description, const std::string& panier, bool deleted = false) {
  Transaction t;
  t.setText(Transaction::Field::Id, id);
  t.setText(Transaction::Field::Date, date);
  t.setText(Transaction::Field::Cycle, cycle);
  t.setText(Transaction::Field::Description, description);
  t.setMontant(montant);
  t.setText(Transaction::Field::Panier, panier);
  t.setText(Transaction::Field::SousCategorie, "Autre");
  t.setText(Transaction::Field::UpdatedAt, "2025-02-01T00:00:00.000Z");
  if (deleted) t.setText(Transaction::Field::DeletedAt, "2025-02-01T00:00:00.000Z");
  return t;
}

class VaultCommands : public ::testing::Test {
 protected:
  // The static TempDir lives for the whole suite. Setting XDG_DATA_HOME keeps merge's device
  // settings out of the real user folders.
  static void SetUpTestSuite() {
    // merge stamps the vault with this device's id, kept in the device settings.
    static test::TempDir home;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  }
  // Each test gets a fresh temporary directory, and the main vault is its "coffre" subfolder.
  test::TempDir dir;
  std::string vault = (dir.path() / "coffre").string();

  // Creates a vault folder at path from a snapshot of ledger version 1 with imported hash "h1". An
  // ASSERT inside this void helper returns only from the helper, so the calling test goes on after
  // a failed create.
  void write(const std::string& path, std::vector<Transaction> entries, std::vector<ReconcileItem> findings = {}) {
    VaultSnapshot snap = newVaultSnapshot(LedgerData{1, std::move(entries), defaultLedgerConfig(), {"h1"}}, "dev",
                                          "2025-02-02T00:00:00.000Z");
    snap.reconcile = std::move(findings);
    ASSERT_TRUE(VaultSync::create(std::make_shared<LocalFolderBackend>(path), "dev", VaultSeed::from(snap),
                                  "2025-02-02T00:00:00.000Z")
                    .ok());
  }
  // The sample has four entries: two in "2025 février" that stay visible, one in "2025 janvier",
  // and tombstone "d". Entry b's description carries a semicolon and quotes, so the CSV export has
  // to quote it.
  std::vector<Transaction> sample() {
    return {entry("a", "2025-01-28", "2025 février", 2500, "Salaire", "Revenus"),
            entry("b", "2025-02-03", "2025 février", -1234.5, "Loyer; charges \"comprises\"", "Besoin"),
            entry("c", "2025-01-10", "2025 janvier", -20, "Ciné", "Envie"),
            entry("d", "2025-02-04", "2025 février", -99, "Supprimée", "Envie", true)};
  }
};

TEST_F(VaultCommands, CheckCountsEntriesTombstonesAndFindings) {
  write(vault, sample(),
        {ReconcileItem{{{"id", "b:a"}, {"updatedAt", "x"}}},
         ReconcileItem{{{"id", "b:b"}, {"updatedAt", "x"}, {"resolvedAt", "y"}}}});
  CommandRun r = run("check", {vault});
  ASSERT_EQ(r.status, 0) << r.err;
  // The tombstone still counts in transactions (4). Reconcile counts both findings, and pending
  // counts only the one with no resolvedAt.
  EXPECT_EQ(r.out,
            "{\n  \"version\": 1,\n  \"transactions\": 4,\n  \"tombstones\": 1,\n  \"reconcile\": 2,\n"
            "  \"pending\": 1\n}\n");
}

TEST_F(VaultCommands, CheckNamesTheInvalidFileAndNeverWrites) {
  write(vault, sample());
  // Removing the marker and truncating a cycle file makes check both migrate and fail. The marker
  // must still be absent afterwards.
  fs::remove(fs::path(vault) / ".orvane");
  std::ofstream(fs::path(vault) / "cycles/2025-01.json") << "[{\"id\": ";
  CommandRun r = run("check", {vault});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("cycles/2025-01.json"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(fs::path(vault) / ".orvane"));  // migration stayed in memory

  // A missing folder gives status 1, while a wrong argument count gives 2.
  EXPECT_EQ(run("check", {(dir.path() / "absent").string()}).status, 1);
  EXPECT_EQ(run("check", {}).status, 2);
  EXPECT_EQ(run("check", {vault, "extra"}).status, 2);
}

// A vault folder of the current format is read one cycle file at a time: that gives what reading
// every file and then converting them gives, the same snapshot or the same failure naming the same
// file (the first in the order of the whole read: config.json, the cycle files, then the others).
TEST_F(VaultCommands, AFolderReadFileByFileGivesWhatTheWholeReadGives) {
  // Each list of changes is written over a fresh sample vault. The lists cover a stray non-cycle
  // file, a cycle file of the wrong shape, an empty file, an object instead of an array, and
  // several broken files, so the test can check which file is named first.
  const std::vector<std::vector<std::pair<std::string, std::string>>> changes = {
      {},
      {{"cycles/notes.txt", "pas un cycle"}, {"cycles/2024-12.json", "[]"}},
      {{"cycles/2025-01.json", R"([{"id": "x", "cycle": "2024 mars", "autre": [1]}])"}},
      {{"cycles/2025-01.json", "[{\"id\": "}},
      {{"cycles/2025-01.json", ""}},
      {{"cycles/2025-02.json", "{}"}},
      {{"config.json", "{"}, {"cycles/2025-01.json", "[{\"id\": "}},
      {{"meta.json", "[1"}, {"cycles/2025-02.json", "[1"}},
      {{"reconcile.json", "nope"}},
  };
  int n = 0;
  for (const auto& change : changes) {
    const std::string path = (dir.path() / ("v" + std::to_string(n++))).string();
    write(path, sample());
    for (const auto& [file, text] : change) std::ofstream(fs::path(path) / file, std::ios::binary) << text;
    SCOPED_TRACE(path);

    Result<VaultFiles> files = readVaultFolderFiles(path);
    ASSERT_TRUE(files.ok());
    std::string failedPath;
    // failedPath receives the relative path of the file the whole read stopped at. The streamed
    // read must name that same file.
    Result<VaultSnapshot> whole = fromVaultFiles(std::move(*files), &failedPath);
    Result<VaultSnapshot> streamed = readVaultFolder(path);
    ASSERT_EQ(streamed.ok(), whole.ok()) << (whole.ok() ? streamed.error().message : whole.error().message);
    if (whole.ok()) {
      EXPECT_EQ(toVaultFiles(*streamed), toVaultFiles(*whole));
      EXPECT_EQ(streamed->version, whole->version);
    } else {
      // The streamed error is the full joined path, then " : ", then the whole read's message.
      EXPECT_EQ(streamed.error().message, LocalFolderBackend::join(path, failedPath) + " : " + whole.error().message);
    }
  }
}

TEST_F(VaultCommands, FiguresOfAChosenCycle) {
  write(vault, sample());
  CommandRun r = run("figures", {vault, "2025 février"});
  ASSERT_EQ(r.status, 0) << r.err;
  Json j = parseJson(r.out).value();
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // The order of the keys is checked, not only their presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"cycles", "cycle", "figures", "recent"}));
  EXPECT_EQ(j["cycles"], Json::parse(R"(["2025 février", "2025 janvier"])"));
  EXPECT_EQ(j["cycle"], "2025 février");
  const std::vector<Transaction> all = sample();
  // The first three sample entries are the ones not deleted, so these figures leave the tombstone
  // out, as the command does.
  const std::vector<Transaction> visibleEntries(all.begin(), all.begin() + 3);
  EXPECT_EQ(j["figures"], cycleFigures(visibleEntries, "2025 février", defaultLedgerConfig()).toJson());
  // Only a and b count: c belongs to janvier and d is deleted.
  EXPECT_EQ(j["figures"]["nbTransactions"], 2);
  ASSERT_EQ(j["recent"].size(), 2u);
  // b (2025-02-03) comes before a (2025-01-28).
  EXPECT_EQ(j["recent"][0]["id"], "b");  // newest date first, tombstone left out
  EXPECT_EQ(r.out, toJsonText(j) + "\n");

  CommandRun defaulted = run("figures", {vault});
  ASSERT_EQ(defaulted.status, 0);
  EXPECT_EQ(parseJson(defaulted.out).value()["cycle"], "2025 février");  // today's cycle is not listed: the newest
}

TEST_F(VaultCommands, ExportCsvAndJson) {
  write(vault, sample());
  CommandRun csv = run("export", {vault, "--csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // Lines follow the vault's order, which is the order the folder lists its cycle files in.
  std::vector<std::string> lines;
  std::istringstream in(csv.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_NE(csv.out.back(), '\n');  // no line feed after the last line
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Date;Cycle mensuel;Description;Montant;Panier;Sous-catégorie");
  // The data lines are sorted because their order depends on how the folder lists its cycle files.
  std::sort(lines.begin() + 1, lines.end());
  EXPECT_EQ(lines[1], "2025-01-10;2025 janvier;Ciné;-20,00 €;Envie;Autre");
  // Amounts use a narrow no-break space (U+202F) as the thousands separator, a comma for decimals,
  // and " €".
  EXPECT_EQ(lines[2], "2025-01-28;2025 février;Salaire;2\u202f500,00 €;Revenus;Autre");
  // The field is quoted because of its semicolon, and each inner quote is doubled.
  EXPECT_EQ(lines[3], "2025-02-03;2025 février;\"Loyer; charges \"\"comprises\"\"\";-1\u202f234,50 €;Besoin;Autre");
  CommandRun json = run("export", {vault, "--json"});
  ASSERT_EQ(json.status, 0);
  Json j = parseJson(json.out).value();
  EXPECT_EQ(j["transactions"].size(), 4u);  // tombstones included, in the vault's order
  EXPECT_EQ(j["importedHashes"], Json::array({"h1"}));
  EXPECT_EQ(json.out, toJsonText(j));
  // A missing or unknown format flag is a usage error.
  EXPECT_EQ(run("export", {vault}).status, 2);
  EXPECT_EQ(run("export", {vault, "--xml"}).status, 2);
}

TEST_F(VaultCommands, MergeSyncsIntoTheTargetOnly) {
  const std::string from = (dir.path() / "from").string();
  write(from, {entry("x", "2025-01-10", "2025 janvier", -1, "Nouveau", "Envie")});
  write(vault, sample());
  const auto fromBefore = readVaultFolderFiles(from);
  CommandRun r = run("merge", {from, vault});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"written\": true,\n  \"transactions\": 5\n}\n");
  EXPECT_EQ(readVaultFolder(vault)->transactions.size(), 5u);
  // The source vault's entries must be unchanged by the merge.
  EXPECT_EQ(readVaultFolderFiles(from)->entries(), fromBefore->entries());

  CommandRun again = run("merge", {from, vault});
  // Merging the same source again changes nothing, so nothing is written.
  EXPECT_EQ(again.out, "{\n  \"written\": false,\n  \"transactions\": 5\n}\n");

  const std::string plain = (dir.path() / "plain").string();
  fs::create_directories(plain);
  // A target folder without the .orvane marker is refused with status 1 and is left empty.
  CommandRun noMarker = run("merge", {from, plain});
  EXPECT_EQ(noMarker.status, 1);
  EXPECT_NE(noMarker.err.find(".orvane"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(plain));
  // A merge without a target is a usage error.
  EXPECT_EQ(run("merge", {from}).status, 2);
}

TEST_F(VaultCommands, TheBinaryAnswersWithItsExitStatuses) {
  write(vault, sample());
  const std::string cli = ORVANE_CLI_PATH;
  // std::system returns a raw wait status. Comparing it to 0 is enough for success, but other
  // codes need WEXITSTATUS.
  EXPECT_EQ(std::system((cli + " check '" + vault + "' > /dev/null").c_str()), 0);
  EXPECT_EQ(WEXITSTATUS(std::system((cli + " check 2> /dev/null").c_str())), 2);
  EXPECT_EQ(WEXITSTATUS(std::system((cli + " check '" + vault + "/nope' 2> /dev/null").c_str())), 1);
}

TEST_F(VaultCommands, HelpIsPrintedOnStandardOutputWithSuccess) {
  const std::string cli = ORVANE_CLI_PATH;
  const std::string out = (dir.path() / "help.txt").string();
  // The long and short help flags must behave the same.
  for (const std::string flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    EXPECT_EQ(std::system((cli + " " + flag + " > '" + out + "' 2> /dev/null").c_str()), 0);
    const std::string text = readFile(out);
    EXPECT_TRUE(text.starts_with("Usage : orvane-cli")) << text;
    EXPECT_NE(text.find("orvane-cli check"), std::string::npos) << text;
  }
  // An unknown command still fails, with the usage on standard error only.
  EXPECT_EQ(WEXITSTATUS(std::system((cli + " --nope > '" + out + "' 2> /dev/null").c_str())), 2);
  // Standard output stays empty because the usage goes to standard error only.
  EXPECT_EQ(readFile(out), "");
}

}  // namespace
}  // namespace orvane
