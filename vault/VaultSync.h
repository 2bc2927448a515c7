// The sync engine of one vault: reads it, migrates it, writes it, creates new ones, and one sync
// step (read the whole vault, merge it with the device's state, write it back only when the
// merged content differs).
//
// Thread rule: every operation blocks on the backend and runs on a worker thread. Every operation
// reads what it needs from the backend again; the one thing the engine keeps between operations
// is a memo of the cycle files it last parsed (CycleFileMemo), which spares parsing a file whose
// text is unchanged and never decides what is read. One engine is used by one operation at a time.
// Failure contract: every backend failure is returned unchanged; nothing is caught or retried.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Result.h"
#include "ledger/LedgerData.h"
#include "vault/StorageBackend.h"
#include "vault/VaultFiles.h"
#include "vault/VaultFormat.h"
#include "vault/VaultSnapshot.h"

namespace orvane {

// A partial snapshot that seeds a new vault: what is missing gets a default in VaultSync::create.
struct VaultSeed {
  std::optional<std::vector<Transaction>> transactions;
  std::optional<LedgerConfig> config;
  std::optional<std::string> configUpdatedAt;
  std::optional<std::vector<std::string>> importedHashes;
  std::optional<VaultMeta> meta;
  std::optional<std::vector<ReconcileItem>> reconcile;

  static VaultSeed from(const VaultSnapshot& snapshot);
};

class VaultSync {
 public:
  VaultSync(std::shared_ptr<StorageBackend> backend, std::string deviceId);

  StorageBackend& backend() const { return *backend_; }
  const std::string& deviceId() const { return deviceId_; }

  // Every file of the vault: in one call when the backend offers readAllFlat, else ".orvane",
  // "meta.json", "config.json", "imported-hashes.json", "reconcile.json" and "cycles/" + each
  // listed name, in that order; files that turn out absent are left out.
  Result<VaultFiles> readAll();
  // Reads, migrates (writing every migrated file back when the migration changed anything) and
  // converts the vault. `read`, when given, receives the files as read when the migration left
  // them unchanged, and nothing after a migration (whose write-back is a whole rewrite).
  Result<VaultSnapshot> load(std::optional<VaultFiles>* read = nullptr);
  // Writes `snapshot` as the vault's whole content, its meta stamped with this device and `now`:
  // first removes every file of "cycles" that is not among the new files, then writes files in
  // turn. Without `previous` every file is written, in the map's order, and the files of "cycles"
  // to remove come from a listing. With `previous` (the files the same sync just read) only files
  // whose text differs from it, or that it lacks, are written, together where the backend can
  // (writeEach), and meta.json after them, so that a reader never sees a new stamp over old
  // files; the files of "cycles" to remove are those of `previous` (a cycle file that another
  // device added since is left for the next sync to read); the vault that results is byte for
  // byte the one a whole rewrite gives. A failure stops the write; the next sync writes what still
  // differs. `written`, when given, receives every file written, with its text.
  Status write(const VaultSnapshot& snapshot, const std::string& now, const VaultFiles* previous = nullptr,
               VaultFiles* written = nullptr);
  // Whether a file of `written` now holds another text, or is gone: another device wrote over it
  // after this engine wrote it. Asks the backend's checksum listing (no text is read); false
  // when the backend has none.
  Result<bool> overwritten(const VaultFiles& written);

  // Writes a new vault from `seed` into a place that holds none and returns the snapshot written
  // (before the write's stamp): version 1; missing lists empty; missing config an empty `cibles`;
  // missing config time `now`; missing meta a new identity made by `deviceId` at `now`.
  static Result<VaultSnapshot> create(std::shared_ptr<StorageBackend> backend, const std::string& deviceId,
                                      const VaultSeed& seed, const std::string& now);

 private:
  std::shared_ptr<StorageBackend> backend_;
  std::string deviceId_;
  CycleFileMemo memo_;
};

// One sync: load the vault, merge `local` with it, write the merged snapshot when it differs
// (sameVaultContent) -- only the files whose text differs from what this load read -- and return
// the merged snapshot (without the write's stamp on its meta). After a write, when the backend
// lists checksums and another device has written over a file of that write meanwhile, the sync
// runs again with the merged snapshot as its local side, at most kSyncAgainLimit times in a row.
// `wrote`, when given, tells whether the vault was written.
inline constexpr int kSyncAgainLimit = 2;
Result<VaultSnapshot> syncStep(VaultSync& engine, const VaultSnapshot& local, const std::string& now,
                               bool* wrote = nullptr);

// Makes the place ready to be bound as a vault. A place with the marker is left as it is. A place
// without the marker that already holds vault files (meta.json or cycle files: a vault whose
// marker was deleted, or not synced yet by a file-sync tool) is read as a vault and `local` is
// merged into it as a sync does, so that nothing the other devices wrote is removed; reading it
// writes the marker back. Any other place gets a new vault made from `seed` (create).
Status prepareVault(const std::shared_ptr<StorageBackend>& backend, const std::string& deviceId,
                    const VaultSnapshot& seed, const VaultSnapshot& local, const std::string& now);

// The snapshot that seeds a new vault from the device's data: its entries (those without an
// updatedAt given `now`), targets and hashes; config time `now`; no findings; a new identity.
VaultSnapshot newVaultSnapshot(const LedgerData& data, const std::string& deviceId, const std::string& now);

}  // namespace orvane
