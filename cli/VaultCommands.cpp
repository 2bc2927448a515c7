// orvane-cli check, figures, export, merge: a vault folder read as the sync engine reads it.
#include <sys/stat.h>

#include <memory>

#include "cli/CliCommand.h"
#include "common/JsonText.h"
#include "ledger/BudgetFigures.h"
#include "ledger/Cycle.h"
#include "ledger/Time.h"
#include "ledger/TransactionsCsv.h"
#include "platform/SqliteDeviceStore.h"
#include "vault/DeviceSettings.h"
#include "vault/LedgerJson.h"
#include "vault/LocalFolderBackend.h"
#include "vault/ReadVaultFolder.h"
#include "vault/VaultSync.h"

namespace orvane::cli {

namespace {

// Writes the expected command line to the error stream and returns 2, the exit code the commands
// use for wrong arguments, distinct from the 1 returned for a failed read or merge.
int usage(std::ostream& err, const std::string& line) {
  err << "Usage : orvane-cli " << line << '\n';
  return 2;
}

// Returns 1 after writing the message, so a caller can report and exit in one statement.
int fail(std::ostream& err, const std::string& message) {
  err << message << '\n';
  return 1;
}

// True only when stat succeeds and the path is a directory; a missing path, a permission error or
// a plain file all give false, and readVault reports every one of them as a folder not found.
bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads a vault folder; on failure writes the message and returns nullopt. With `take`, the
// entries go to it file by file instead of to the snapshot.
std::optional<VaultSnapshot> readVault(const std::string& dir, std::ostream& err, const EntriesSink* take = nullptr) {
  if (!isFolder(dir)) {
    err << "Dossier introuvable : " << dir << '\n';
    return std::nullopt;
  }
  Result<VaultSnapshot> snap = take != nullptr ? readVaultFolder(dir, *take) : readVaultFolder(dir);
  if (!snap.ok()) {
    err << snap.error().message << '\n';
    return std::nullopt;
  }
  return std::move(*snap);
}

// Drops tombstones and keeps the remaining entries in their order; figures and the CSV export see
// only these.
std::vector<Transaction> visible(const std::vector<Transaction>& all) {
  std::vector<Transaction> out;
  for (const Transaction& t : all) {
    if (!t.isTombstone()) out.push_back(t);
  }
  return out;
}

int check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Exactly one argument is accepted; any other count prints the usage and exits with 2.
  if (args.size() != 1) return usage(err, "check VAULT_DIR");
  // The entries are counted file by file, not kept.
  size_t transactions = 0;
  int tombstones = 0;
  const EntriesSink count = [&](std::vector<Transaction>& entries, VaultSnapshot&) {
    transactions += entries.size();
    for (const Transaction& t : entries) tombstones += t.isTombstone() ? 1 : 0;
  };
  // With the sink, readVaultFolder hands each file's entries to it, and they are counted and not
  // kept. The transaction count includes tombstones, so live entries are transactions minus
  // tombstones.
  std::optional<VaultSnapshot> snap = readVault(args[0], err, &count);
  if (!snap) return 1;
  int pending = 0;
  // The reconcile count covers every item, and pending covers only those still pending.
  for (const ReconcileItem& item : snap->reconcile) pending += item.pending() ? 1 : 0;
  Json result = Json::object();
  result["version"] = snap->version;
  result["transactions"] = transactions;
  result["tombstones"] = tombstones;
  result["reconcile"] = snap->reconcile.size();
  result["pending"] = pending;
  out << toJsonText(result) << '\n';
  return 0;
}

int figures(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args.size() > 2) return usage(err, "figures VAULT_DIR [CYCLE]");
  std::optional<VaultSnapshot> snap = readVault(args[0], err);
  if (!snap) return 1;
  const std::vector<Transaction> entries = visible(snap->transactions);
  const std::vector<std::string> cycles = listCycles(entries);
  // A second argument is passed on as the requested cycle. Without one, an empty text is passed,
  // and effectiveCycle gets the cycles found and today's cycle label to choose from.
  const std::string cycle = effectiveCycle(args.size() == 2 ? args[1] : std::string(), cycles, cycleLabel(todayDate()));
  Json result = Json::object();
  result["cycles"] = cycles;
  result["cycle"] = cycle;
  result["figures"] = cycleFigures(entries, cycle, snap->config).toJson();
  Json recent = Json::array();
  for (const Transaction& t : recentCycleTransactions(entries, cycle)) recent.push_back(t.toJson());
  result["recent"] = std::move(recent);
  out << toJsonText(result) << '\n';
  return 0;
}

int exportVault(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string line = "export VAULT_DIR --csv|--json";
  // The format flag must be the second argument and exactly one of the two spellings; anything
  // else prints the usage.
  if (args.size() != 2 || (args[1] != "--csv" && args[1] != "--json")) return usage(err, line);
  std::optional<VaultSnapshot> snap = readVault(args[0], err);
  if (!snap) return 1;
  if (args[1] == "--csv") {
    out << transactionsToCsv(visible(snap->transactions));
  } else {
    // The JSON export takes every transaction, tombstones included, along with the config and
    // imported hashes, while the CSV export takes only the visible ones.
    out << ledgerJsonText(LedgerData{1, snap->transactions, snap->config, snap->importedHashes});
  }
  return 0;
}

int merge(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return usage(err, "merge FROM_VAULT_DIR INTO_VAULT_DIR");
  // The source vault is read in full before the target is opened, so a read failure stops the
  // command before the target is touched.
  std::optional<VaultSnapshot> local = readVault(args[0], err);
  if (!local) return 1;
  auto into = std::make_shared<LocalFolderBackend>(args[1]);
  // The target must already hold the marker: a failed check and a missing marker both end with
  // code 1, so merge never creates a vault.
  Result<bool> marker = into->exists(".orvane");
  if (!marker.ok()) return fail(err, marker.error().message);
  if (!*marker) return fail(err, "Pas de coffre dans « " + args[1] + " » : marqueur .orvane introuvable");
  std::unique_ptr<SettingsStore> settings = openDeviceSettings();
  VaultSync engine(into, deviceIdFrom(*settings));
  bool wrote = false;
  // The source snapshot is moved into syncStep, and `wrote` comes back set when the target was
  // written.
  Result<VaultSnapshot> merged = syncStep(engine, std::move(*local), nowIso(), &wrote);
  if (!merged.ok()) return fail(err, merged.error().message);
  Json result = Json::object();
  result["written"] = wrote;
  result["transactions"] = merged->transactions.size();
  out << toJsonText(result) << '\n';
  return 0;
}

}  // namespace

std::vector<CliCommand> vaultCommands() {
  // The check entry gives false as its last field; the other entries leave that field at its
  // default.
  return {
      {"check", "check VAULT_DIR", check, false},  // one cycle file's entries at a time
      {"figures", "figures VAULT_DIR [CYCLE]", figures},
      {"export", "export VAULT_DIR --csv|--json", exportVault},
      {"merge", "merge FROM_VAULT_DIR INTO_VAULT_DIR", merge},
  };
}

}  // namespace orvane::cli
