// The sync engine of one vault: reads it, migrates it, writes it, creates new ones, and one sync
// step (read the whole vault, merge it with the device's state, write it back only when the
// merged content differs).
//
// Thread rule: every operation blocks on the backend and runs on a worker thread. Every operation
// reads what it needs from the backend again; the one thing the engine keeps between operations
// is a memo of the cycle files it last parsed (CycleFileMemo), which spares parsing a file whose
// text is unchanged, with the backend's stamps of those files, which spare reading a file that
// nobody changed since (only on backends whose stamps vouch for that), the files of the last
// load, against which a sync's write compares, the marks of the cycle files, which a later start
// can check instead of reading them, and, after its own write, the entries that write left in each
// cycle file, from which the next sync handles only the cycles that changed. One engine is used by
// one operation at a time.
// Failure contract: every backend failure is returned unchanged; nothing is caught or retried.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/Result.h"
#include "ledger/LedgerData.h"
#include "vault/StorageBackend.h"
#include "vault/VaultFiles.h"
#include "vault/VaultFormat.h"
#include "vault/VaultSnapshot.h"

namespace orvane {

// The fingerprint of a text: its size and a 64-bit hash (not meant to resist a forger).
struct TextFingerprint {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;

  friend bool operator==(const TextFingerprint&, const TextFingerprint&) = default;
};
TextFingerprint fingerprintOf(std::string_view text);

// What an engine knows of one cycle file of the vault as it last read or wrote it: the backend's
// stamp then, or, where the backend vouched for nothing (a change too recent to tell), the
// fingerprint of the text. A file matches its mark when its stamp now is that stamp, or, for a
// mark without a stamp, when its text has that fingerprint.
struct CycleFileMark {
  std::string stamp;
  TextFingerprint text;

  friend bool operator==(const CycleFileMark&, const CycleFileMark&) = default;
};
// Path ("cycles/NAME") -> mark, for every file in the vault's folder "cycles".
using CycleFileMarks = std::map<std::string, CycleFileMark>;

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
  // converts the vault. On a backend with stamps, a cycle file whose stamp is the one it had when
  // this engine last read it is not read again: its entries are those read then.
  Result<VaultSnapshot> load();
  // Writes `snapshot` as the vault's whole content, its meta stamped with this device and `now`.
  // A whole rewrite (the default) first removes every file of "cycles" that is not among the new
  // files, from a listing, then writes every file in the map's order. With `changedOnly`, right
  // after a load by this engine that needed no migration, only files whose text differs from what
  // that load read, or that it lacked, are written, together where the backend can (writeEach),
  // and meta.json after them, so that a reader never sees a new stamp over old files; the files
  // of "cycles" to remove are those that load read (a cycle file that another device added since
  // is left for the next sync to read); the vault that results is byte for byte the one a whole
  // rewrite gives. Otherwise `changedOnly` makes a whole rewrite. A failure stops the write; the
  // next sync writes what still differs. `written`, when given, receives every file written,
  // with its text.
  Status write(const VaultSnapshot& snapshot, const std::string& now, bool changedOnly = false,
               VaultFiles* written = nullptr);
  // The marks of the vault's cycle files as this engine last read or wrote them; meaningful after
  // a successful syncStep on a backend with stamps (hasMarks), when they describe the vault that
  // holds the sync's result.
  const CycleFileMarks& marks() const { return marks_; }
  bool hasMarks() const { return marksKnown_; }
  // The vault without reading its cycle files, when every one of them is as `marks` describes:
  // the same set of cycle files, each with its stamp or the fingerprint of its text (a file whose
  // stamp differs is read and its text compared). The snapshot then holds the fixed files read
  // now and no entries. nullopt when any cycle file differs, when the marker asks for a migration,
  // or when the backend has no stamps. A failure of the backend is returned.
  Result<std::optional<VaultSnapshot>> loadUnchanged(const CycleFileMarks& marks);

  // One sync that handles each cycle file on its own, possible after this engine's last write when
  // the vault's cycle files are still as it left them (their marks) and the device's list differs
  // from the one written by a stretch of records (the records before and after it are the very
  // ones written): only the cycle files of the entries in that stretch, old and new, are written
  // again, with the fixed files that differ and meta.json last; the result and the vault's files
  // are those of syncStep's whole road. nullopt, with nothing written, when it does not apply (a
  // file changed by another program or device, an entry of the vault missing from the device's
  // list, an id twice in the list, no write yet); a failure of the backend is returned. The result
  // takes `local`'s list of entries (local is left without it); nullopt or a failure leaves it.
  Result<std::optional<VaultSnapshot>> syncWritten(VaultSnapshot& local, const std::string& now, bool* wrote);
  // After a successful changed-only write of `merged` (syncStep's whole road): the vault's cycle
  // files are now those of `merged`, which the next syncWritten compares against.
  void keepWritten(const VaultSnapshot& merged);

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
  // loadUnchanged; `fixed`, when given, receives the fixed files read.
  Result<std::optional<VaultSnapshot>> checkUnchanged(const CycleFileMarks& marks, VaultFiles* fixed);
  // The whole vault; with `trustStamps`, the cycle files whose stamp is unchanged are not read again
  // but put in `unchanged`, with an empty text in the files. `stamps` receives the stamps given.
  Result<VaultFiles> readChanged(bool trustStamps, std::unordered_set<std::string>& unchanged,
                                 std::unordered_map<std::string, std::string>& stamps);

  CycleFileMemo memo_;
  // The stamp of each cycle file as the memo keeps its text, when the backend vouched for it.
  std::unordered_map<std::string, std::string> stamps_;
  // The files that the last load read (the texts of the cycle files are the memo's), and whether
  // that load is still what a changed-only write compares against.
  VaultFiles lastRead_;
  bool lastReadKnown_ = false;
  // The marks of the cycle files as last read or written (a failed write leaves them unknown).
  CycleFileMarks marks_;
  bool marksKnown_ = false;
  // The entries that the vault's cycle files hold since this engine wrote them, as the list they
  // were written from and by cycle file (path -> the list's entries of that file, in list order);
  // `byPath` is made at the first sync that needs it, `ids` (hashes of the list's ids, and maybe of
  // ids gone since) at the first that meets an id new to the stretch it changes.
  struct Written {
    std::vector<Transaction> entries;
    std::optional<std::unordered_map<std::string, std::vector<Transaction>>> byPath;
    std::optional<std::unordered_set<std::uint64_t>> ids;
  };
  std::optional<Written> written_;
};

// One sync: load the vault, merge `local` with it, write the merged snapshot when it differs
// (sameVaultContent) -- only the files whose text differs from what this load read -- and return
// the merged snapshot (without the write's stamp on its meta). After a write, when the backend
// lists checksums and another device has written over a file of that write meanwhile, the sync
// runs again with the merged snapshot as its local side, at most kSyncAgainLimit times in a row.
// `wrote`, when given, tells whether the vault was written.
// `synced`, when given, are the marks that an earlier sync of this vault left (marks()) when its
// result held exactly `local`'s entries: when the vault's cycle files still match them
// (loadUnchanged), the vault's entries are `local`'s, so no cycle file is read; the sync ends
// there when the merge with the fixed files changes nothing, and goes the whole way otherwise.
// Without `synced`, a sync that follows this engine's own write first tries syncWritten, which
// reads and writes only the cycle files of what changed since, and gives the same result.
// `local` is taken by value: a caller done with its snapshot moves it in, and the result then
// reuses its list instead of copying every entry.
inline constexpr int kSyncAgainLimit = 2;
Result<VaultSnapshot> syncStep(VaultSync& engine, VaultSnapshot local, const std::string& now, bool* wrote = nullptr,
                               const CycleFileMarks* synced = nullptr);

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
