#include "vault/ReadVaultFolder.h"

#include <memory>

#include "vault/LocalFolderBackend.h"
#include "vault/VaultFormat.h"
#include "vault/VaultMigration.h"
#include "vault/VaultSync.h"

namespace orvane {

namespace {

Error namingFile(const std::string& dir, const std::string& failedPath, const Error& error) {
  return Error(error.kind, LocalFolderBackend::join(dir, failedPath) + " : " + error.message);
}

}  // namespace

Result<VaultFiles> readVaultFolderFiles(const std::string& dir) {
  VaultSync engine(std::make_shared<LocalFolderBackend>(dir), std::string());
  return engine.readAll();
}

Result<VaultSnapshot> readVaultFolder(const std::string& dir) {
  return readVaultFolder(dir, [](std::vector<Transaction>& entries, VaultSnapshot& snapshot) {
    if (snapshot.transactions.empty()) {
      snapshot.transactions = std::move(entries);
      return;
    }
    snapshot.transactions.insert(snapshot.transactions.end(), std::make_move_iterator(entries.begin()),
                                 std::make_move_iterator(entries.end()));
  });
}

Result<VaultSnapshot> readVaultFolder(const std::string& dir, const EntriesSink& take) {
  // The files in the order and with the failures of the sync engine's read: the listing of the
  // cycles, the fixed files, then each cycle file. A vault of the current format needs no
  // migration: each cycle file is read and parsed in turn, and its text freed before the next one,
  // so that the vault's text is never all in memory. Any other goes the engine's way, whole.
  LocalFolderBackend backend(dir);
  Result<std::vector<std::string>> names = backend.list("cycles");
  if (!names.ok()) return names.error();
  VaultFiles fixed;
  for (std::string_view path : kVaultRootFiles) {
    Result<std::optional<std::string>> text = backend.read(std::string(path));
    if (!text.ok()) return text.error();
    if (text->has_value()) fixed.appendAbsent(std::string(path), std::move(**text));
  }
  const std::string* marker = fixed.find(kMarkerFile);
  const bool current =
      marker != nullptr && !marker->empty() && markerVersion(*marker).value_or(0) >= VAULT_FORMAT_VERSION;
  std::string failedPath;
  if (!current) {
    Result<VaultFiles> files = readVaultFolderFiles(dir);
    if (!files.ok()) return files.error();
    Result<VaultSnapshot> snapshot = fromVaultFiles(migrateVaultFiles(std::move(*files)).files, &failedPath);
    if (!snapshot.ok()) return namingFile(dir, failedPath, snapshot.error());
    std::vector<Transaction> entries = std::move(snapshot->transactions);
    snapshot->transactions.clear();
    take(entries, *snapshot);
    return snapshot;
  }
  VaultFilesReader reader(std::move(fixed), &failedPath);
  for (const std::string& name : *names) {
    // After a failure the files are still read: a file that cannot be read is the failure the
    // engine's read gives, before any file is parsed.
    const std::string path = "cycles/" + name;
    Result<std::optional<std::string>> text = backend.read(path);
    if (!text.ok()) return text.error();
    if (!text->has_value()) continue;
    if (std::vector<Transaction>* entries = reader.addCycleFile(path, **text)) take(*entries, reader.snapshot());
  }
  Result<VaultSnapshot> snapshot = reader.finish();
  if (!snapshot.ok()) return namingFile(dir, failedPath, snapshot.error());
  return snapshot;
}

}  // namespace orvane
