/*
 * Runs the statement, reconcile and categorize CLI commands end to end through
 * test::runCliCommand, checking the exit status, the error text and the JSON printed on standard
 * output. The fixture writes CSV bytes into a temporary directory. For commands that read a vault,
 * it builds one by turning a VaultSnapshot of transactions into vault files and writing each one
 * through a LocalFolderBackend. The tests expect status 0 on success, 1 when the file or vault
 * cannot be used, and 2 for a usage error, whose message starts with the usage line.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "common/JsonText.h"
#include "tests/support/CliRun.h"
#include "tests/support/TempDir.h"
#include "vault/LocalFolderBackend.h"
#include "vault/VaultFormat.h"

namespace orvane {
namespace {

using F = Transaction::Field;

using test::CommandRun;

// Binds the helper to the statement command table, so each test only gives a command name and its
// arguments.
CommandRun run(const std::string& name, const std::vector<std::string>& args) {
  return test::runCliCommand(cli::statementCommands(), name, args);
}

// Every entry gets the same UpdatedAt; passing deleted also sets DeletedAt, and the tests below
// expect such entries to be left out (t3 in reconcile, Netflix in categorize).
Transaction entry(const std::string& id, const std::string& date, double montant, const std::string& description,
                  const std::string& panier, const std::string& sous, bool deleted = false) {
  Transaction t;
  t.setText(F::Id, id);
  t.setText(F::Date, date);
  t.setText(F::Description, description);
  t.setMontant(montant);
  t.setText(F::Panier, panier);
  t.setText(F::SousCategorie, sous);
  t.setText(F::UpdatedAt, "2025-01-01T00:00:00.000Z");
  if (deleted) t.setText(F::DeletedAt, "2025-01-02T00:00:00.000Z");
  return t;
}

class StatementCommandsTest : public ::testing::Test {
 protected:
  test::TempDir dir;

  // Binary mode keeps CR LF pairs and single-byte encodings exactly as given; the temporary stream
  // is flushed and closed at the end of the statement, before the path is handed to a command.
  std::string file(const std::string& name, const std::string& bytes) {
    const auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // The root folder is created before the backend writes into it; each failing write is reported
  // with its path. The reconcile test reads the time of meta.json written here, so the vault files
  // include it.
  std::string vault(const std::vector<Transaction>& entries) {
    const std::string root = (dir.path() / "coffre").string();
    std::filesystem::create_directories(root);
    VaultSnapshot snapshot;
    snapshot.transactions = entries;
    LocalFolderBackend backend(root);
    for (const auto& [path, text] : toVaultFiles(snapshot)) EXPECT_TRUE(backend.write(path, text).ok()) << path;
    return root;
  }
};

// Worked trace: the Débit/Crédit pair wins over Montant, the "hier" row has no readable date and
// becomes the single ignored row, and -3,50 with "Café" gives the hash "2025-01-15|-3.50|café".
TEST_F(StatementCommandsTest, StatementGivesHeadersDetectedMappingLinesAndIgnoredCount) {
  const std::string csv = file("releve.csv",
                               "Date;Libellé;Montant;Débit;Crédit\n15/01/2025;Café;-3,50;3,50;\nhier;x;1;;\n"
                               "16/01/2025;Salaire;2000;;2000\n");
  const CommandRun r = run("statement", {csv});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, toJsonText(r.json()) + "\n");  // the vault's text format
  const Json j = r.json();
  EXPECT_EQ(j["headers"], (Json{"Date", "Libellé", "Montant", "Débit", "Crédit"}));
  EXPECT_EQ(
      j["mapping"],
      (Json{{"date", 0}, {"description", 1}, {"amount", {{"kind", "debitCredit"}, {"debit", 3}, {"credit", 4}}}}));
  EXPECT_EQ(j["lines"],
            (Json{{{"date", "2025-01-15"}, {"montant", -3.5}, {"libelle", "Café"}, {"hash", "2025-01-15|-3.50|café"}},
                  {{"date", "2025-01-16"},
                   {"montant", 2000},
                   {"libelle", "Salaire"},
                   {"hash", "2025-01-16|2000.00|salaire"}}}));
  EXPECT_EQ(j["ignored"], 1);
  // The keys keep their order of insertion, with headers first.
  EXPECT_EQ(j.begin().key(), "headers");
}

// The output is written as it is made, in pieces: the bytes stay those of the vault's text format,
// for an output of many pieces and for one without lines.
TEST_F(StatementCommandsTest, StatementOutputIsTheVaultTextFormatWhateverItsSize) {
  // Days cycle from 10 to 27 so every date stays valid, and the labels carry non-ASCII characters
  // through the piecewise writer.
  std::string text = "Date;Libellé;Montant\n";
  for (int i = 0; i < 3000; ++i)
    text += std::to_string(10 + i % 18) + "/01/2025;Achat « n° " + std::to_string(i) + " »;-1,5\n";
  const std::string many = file("long.csv", text);
  // A header alone still gives a complete output with an empty line array.
  const std::string none = file("aucune.csv", "Date;Libellé;Montant\n");
  for (const std::string& csv : {many, none}) {
    const CommandRun r = run("statement", {csv});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, toJsonText(r.json()) + "\n");
    EXPECT_EQ(r.json()["lines"].size(), csv == many ? 3000u : 0u);
  }
}

TEST_F(StatementCommandsTest, StatementOptionsReplaceDetectedFields) {
  const std::string csv = file("releve.csv", "Date;Libellé;Montant;Débit;Crédit\n15/01/2025;Café;-3,50;3,50;\n");
  // --amount forces the single kind on column 2 and --label 0 points the description at the date
  // column, so the label is the raw date text while the detected date column stays 0.
  const Json single = run("statement", {csv, "--amount", "2", "--label", "0"}).json();
  EXPECT_EQ(single["mapping"], (Json{{"date", 0}, {"description", 0}, {"amount", {{"kind", "single"}, {"col", 2}}}}));
  EXPECT_EQ(single["lines"][0]["libelle"], "15/01/2025");

  // --debit alone switches the kind and keeps the detected credit column.
  const Json debit = run("statement", {csv, "--debit", "2"}).json();
  EXPECT_EQ(debit["mapping"]["amount"], (Json{{"kind", "debitCredit"}, {"debit", 2}, {"credit", 4}}));
  EXPECT_EQ(debit["lines"][0]["montant"], -3.5);

  // An incomplete mapping: no line and 0 ignored.
  const Json none = run("statement", {csv, "--date", "-1"}).json();
  // A column of -1 is accepted as a value, while -2 is a usage error in the failures test.
  EXPECT_TRUE(none["mapping"].is_null());
  EXPECT_EQ(none["lines"], Json::array());
  EXPECT_EQ(none["ignored"], 0);

  // Nothing detected: the options alone make the mapping; switching to single with no amount column is incomplete.
  const std::string plain = file("plain.csv", "A;B;C\nx;y;z\n");
  EXPECT_TRUE(run("statement", {plain}).json()["mapping"].is_null());
  // With a date and a label but no amount column the mapping is still null.
  EXPECT_TRUE(run("statement", {plain, "--date", "0", "--label", "1"}).json()["mapping"].is_null());
  // Now the mapping is complete, but the row "x;y;z" has no readable date, so it is counted as
  // ignored.
  EXPECT_EQ(run("statement", {plain, "--date", "0", "--label", "1", "--amount", "2"}).json()["ignored"], 1);
}

TEST_F(StatementCommandsTest, StatementFailuresAndUsage) {
  // A file of blank lines gives status 1 with its message and prints nothing.
  const CommandRun empty = run("statement", {file("vide.csv", "\n  \n")});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "Fichier vide ou format non reconnu.\n");
  EXPECT_TRUE(empty.out.empty());

  const CommandRun missing = run("statement", {(dir.path() / "absent.csv").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with("Erreur de lecture : ")) << missing.err;

  const std::string csv = file("r.csv", "Date;Libellé;Montant\n15/01/2025;Café;-3,50\n");
  // Each list is a usage error: no file, two files, both --amount and --debit, an option without a
  // value, a non-numeric value, a column below -1, an unknown option, and a repeated option.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {csv, csv},
                                             {csv, "--amount", "2", "--debit", "3"},
                                             {csv, "--date"},
                                             {csv, "--date", "x"},
                                             {csv, "--date", "-2"},
                                             {csv, "--foo", "1"},
                                             {csv, "--date", "1", "--date", "2"}}) {
    const CommandRun r = run("statement", args);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_TRUE(r.err.starts_with("Usage : orvane-cli statement")) << r.err;
  }
}

TEST_F(StatementCommandsTest, StatementReadsAWindows1252Export) {
  // The bytes are Windows-1252 with CR LF endings; only after decoding do the accented header
  // words match, so the debit/credit pair is found and the label reads "CAFÉ".
  const Json j = run("statement", {file("cp1252.csv",
                                        "Date;Libell\xE9;D\xE9"
                                        "bit;Cr\xE9"
                                        "dit\r\n15/01/2025;CAF\xC9;3,50;\r\n")})
                     .json();
  EXPECT_EQ(j["headers"], (Json{"Date", "Libellé", "Débit", "Crédit"}));
  EXPECT_EQ(j["mapping"]["amount"]["kind"], "debitCredit");
  EXPECT_EQ(j["lines"][0]["libelle"], "CAFÉ");
}

TEST_F(StatementCommandsTest, ReconcileMatchesTheFileAgainstTheVaultWithoutWriting) {
  // Expected outcome: t1 matches the Café line exactly and is not reported. t2 has the same date
  // and label but -1900 against -2000, giving amount-diff. The Boulangerie line has no entry,
  // giving missing-app. t5 has no line, giving missing-bank. t3 is deleted. t4 on the 30th only
  // appears once the range is widened.
  const std::string root = vault({
      entry("t1", "2025-01-15", -3.5, "Café", "Envie", "Sorties"),
      entry("t2", "2025-01-16", -1900, "Salaire", "Revenus", "Salaire"),
      entry("t3", "2025-01-17", -20, "Supprimée", "Envie", "x", /*deleted=*/true),
      entry("t4", "2025-01-30", -8, "Hors plage", "Envie", "x"),
      entry("t5", "2025-01-16", -12, "Ciné", "Envie", "Sorties"),
  });
  const std::string csv = file("r.csv",
                               "Date;Libellé;Montant\n15/01/2025;Café;-3,50\n16/01/2025;Salaire;-2000\n"
                               "17/01/2025;Boulangerie;-4\n");
  // The time of meta.json is recorded so the test can show that reconcile writes nothing to the
  // vault.
  const auto before = std::filesystem::last_write_time(std::filesystem::path(root) / "meta.json");
  const CommandRun r = run("reconcile", {root, csv});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> ids;
  for (const auto& item : r.json())
    ids.push_back(item["id"].get<std::string>() + " " + item["type"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"m:2025-01-16|-2000.00|salaire:t2 amount-diff",
                                           "s:2025-01-17|-4.00|boulangerie missing-app", "b:t5 missing-bank"}));
  // In each item the id is the first key.
  EXPECT_EQ(r.json()[0].begin().key(), "id");
  EXPECT_EQ(std::filesystem::last_write_time(std::filesystem::path(root) / "meta.json"), before);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root) / "reconcile.json.tmp"));

  // A wider range brings in the entry of the 30th.
  const Json wide = run("reconcile", {root, csv, "--from", "2025-01-01", "--to", "2025-01-31"}).json();
  EXPECT_EQ(wide.back()["id"], "b:t4");
  // A narrower one drops lines and entries outside it.
  const Json narrow = run("reconcile", {root, csv, "--to", "2025-01-15"}).json();
  EXPECT_EQ(narrow, Json::array());
}

TEST_F(StatementCommandsTest, ReconcileFailures) {
  const std::string root = vault({});
  // Headers with no detectable mapping give status 1 with a message on the error stream and
  // nothing on standard output.
  const CommandRun noMapping = run("reconcile", {root, file("a.csv", "A;B\nx;y\n")});
  EXPECT_EQ(noMapping.status, 1);
  EXPECT_FALSE(noMapping.err.empty());
  EXPECT_TRUE(noMapping.out.empty());

  const CommandRun empty = run("reconcile", {root, file("vide.csv", "")});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "Fichier vide ou format non reconnu.\n");

  const std::string csv = file("r.csv", "Date;Libellé;Montant\n15/01/2025;Café;-3,50\n");
  const CommandRun noVault = run("reconcile", {(dir.path() / "absent").string(), csv});
  EXPECT_EQ(noVault.status, 1);
  EXPECT_TRUE(noVault.err.starts_with("Dossier introuvable : ")) << noVault.err;

  // Only --from is given, and it falls after the file's one date; this is expected to fail with
  // status 1, not with a usage error.
  const CommandRun reversed = run("reconcile", {root, csv, "--from", "2025-02-01"});
  EXPECT_EQ(reversed.status, 1);

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {root}, {root, csv, "--from", "15/01/2025"}, {root, csv, "--label", "1"}}) {
    EXPECT_EQ(run("reconcile", args).status, 2) << testing::PrintToString(args);
  }
}

TEST_F(StatementCommandsTest, CategorizeLearnsFromTheVaultEntries) {
  // Three entries have a label containing "loyer"; two of them carry Besoin/Logement and one
  // carries Envie/Autre, and the expected answer is Besoin/Logement. The only Netflix entry is
  // deleted, so NETFLIX finds nothing.
  const std::string root = vault({
      entry("t1", "2025-01-05", -800, "Loyer", "Besoin", "Logement"),
      entry("t2", "2025-01-06", -800, "LOYER", "Besoin", "Logement"),
      entry("t3", "2025-01-07", -800, "Loyer", "Envie", "Autre"),
      entry("t4", "2025-01-07", -10, "Netflix", "Envie", "Streaming", /*deleted=*/true),
  });
  const CommandRun r = run("categorize", {root, "VIR SEPA LOYER MARS"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The exact text pins down the two-space indentation and the key order: panier, then
  // sousCategorie.
  EXPECT_EQ(r.out, "{\n  \"panier\": \"Besoin\",\n  \"sousCategorie\": \"Logement\"\n}\n");
  // With nothing learned, the answer is "Non catégorisé" with an empty subcategory.
  EXPECT_EQ(run("categorize", {root, "NETFLIX"}).json(), (Json{{"panier", "Non catégorisé"}, {"sousCategorie", ""}}));
  // No label gives a usage error; a missing vault folder gives status 1.
  EXPECT_EQ(run("categorize", {root}).status, 2);
  EXPECT_EQ(run("categorize", {(dir.path() / "absent").string(), "x"}).status, 1);
}

}  // namespace
}  // namespace orvane
