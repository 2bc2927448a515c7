// Conversion between a vault's files and the snapshot they represent.
//
// Files of a vault (all UTF-8, JSON written as common/JsonText.h writes it):
//   ".orvane"              the marker: the digits of VAULT_FORMAT_VERSION, nothing else
//   "meta.json"            VaultMeta
//   "config.json"          the members of the LedgerConfig, then "updatedAt" = configUpdatedAt
//   "imported-hashes.json" array of texts
//   "reconcile.json"       array of findings ("[]" when none)
//   "cycles/KEY.json"      array of the entries whose cycleFileKey is KEY, in list order
// Pure functions; any thread.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/Result.h"
#include "vault/CycleFileReader.h"
#include "vault/VaultFiles.h"
#include "vault/VaultSnapshot.h"

namespace orvane {

class CycleFileMemo;
struct CycleFileMemoAccess;

// The files of a snapshot: the five fixed files in the order above, then one cycle file per
// key, in the order in which each key first occurs in the entry list. The marker always holds
// VAULT_FORMAT_VERSION, whatever `version` the snapshot holds. With `reuse`, a cycle file whose
// entries are the very records the memo keeps for its path, in the same order, gets the kept
// text without being written out again, once an earlier call has seen that writing those
// records gives that very text.
// With `meta`, that meta is written in place of the snapshot's.
VaultFiles toVaultFiles(const VaultSnapshot& snapshot, const CycleFileMemo* reuse = nullptr,
                        const VaultMeta* meta = nullptr);

// What writing `snapshot` changes in the vault that a load just read: `read` holds the paths of
// the files that load read, in its order, with their texts except those of the cycle files,
// which `memo` holds (the memo after that load, which keeps every cycle file it read; their texts
// in `read` are not looked at). `changed` holds the files of toVaultFiles(snapshot, &memo, meta)
// whose text differs from that of the same path in the vault, or that the vault lacks, in the
// same order; `stale` the paths of the vault's files in "cycles" that the new vault lacks, in the
// order of `read`. A cycle file that the memo gives as its kept text is the text read, so it is
// not compared at all: a change of one entry costs one file's text, not the vault's.
struct VaultFilesChange {
  VaultFiles changed;
  std::vector<std::string> stale;
};
VaultFilesChange vaultFilesChange(const VaultSnapshot& snapshot, const VaultFiles& read, const CycleFileMemo& memo,
                                  const VaultMeta* meta = nullptr);

// The entries last read from each cycle file, kept with the exact text they were read from, so
// that a text read again unchanged is not parsed again. Only a text equal byte for byte to the
// one kept for that path gives the kept entries (records are immutable: sharing them is safe);
// any other text is parsed. The files themselves are always read: this only spares the parse.
// Not thread-safe: one read at a time.
class CycleFileMemo {
 public:
  size_t size() const { return byPath_.size(); }
  bool holds(const std::string& path) const { return byPath_.contains(path); }
  void clear() { byPath_.clear(); }

 private:
  friend struct CycleFileMemoAccess;
  struct Kept {
    // Shared with the entries read from it, whose texts lie in it.
    std::shared_ptr<const std::string> text;
    std::vector<Transaction> entries;
    // Whether writing `entries` was seen to give `text` byte for byte (a text written by another
    // program may lay the same entries out otherwise); only then does toVaultFiles reuse it.
    mutable bool written = false;
    // Whether every entry's cycle label gives the key of the file's own path (a file written by
    // another program may hold entries of other cycles).
    bool ownKey = false;
  };
  std::unordered_map<std::string, Kept> byPath_;
};

// The snapshot a set of files represents. A fixed file that is missing or empty stands for its
// default (default targets, earliest config time, empty meta, no findings, no hashes). Every path
// "cycles/*.json" is read as an array of entries, in the map's order; one that is empty or holds
// another JSON value fails the whole read. Fails with the JSON reader's message; `failedPath`,
// when given, then receives the path of the file that could not be read. With a `memo`, cycle
// files whose text is the one kept for their path take the kept entries, and after a successful
// read the memo holds exactly the cycle files of `files` (after a failed one, some of them).
Result<VaultSnapshot> fromVaultFiles(const VaultFiles& files, std::string* failedPath = nullptr,
                                     CycleFileMemo* memo = nullptr);
// The same, taking the files over: each cycle file's text goes to the memo, or without a memo is
// freed once read, instead of being copied or kept to the end. The files are left in no useful
// state.
Result<VaultSnapshot> fromVaultFiles(VaultFiles&& files, std::string* failedPath = nullptr,
                                     CycleFileMemo* memo = nullptr);

// The same, for a reader that knows which cycle files still hold the very text that the memo keeps
// for them (their stamps are unchanged): each path of `unchanged`, present in `files` with an
// empty text in place of the one not read again, takes the memo's entries and text as they are.
// `utf8` tells whether the reader checked every text's UTF-8 already.
Result<VaultSnapshot> fromVaultFiles(VaultFiles&& files, const std::unordered_set<std::string>& unchanged,
                                     std::string* failedPath, CycleFileMemo& memo, Utf8Text utf8 = Utf8Text::Unchecked);

// fromVaultFiles one cycle file at a time, for a reader that does not hold every file's text at
// once: the fixed files first, then each cycle file's text in the order of the files, then the
// end, which gives what fromVaultFiles over the same files gives (snapshot, or the first failure
// in the same order, with `failedPath`). Each file's entries are handed to the caller, who keeps
// them in the snapshot (appended to snapshot().transactions) or only looks at them.
class VaultFilesReader {
 public:
  VaultFilesReader(VaultFiles fixedFiles, std::string* failedPath);
  // The entries read from one file; null for a path that is no cycle file's, or once a file
  // failed. A later call reuses the list.
  std::vector<Transaction>* addCycleFile(const std::string& path, std::string_view text);
  bool failed() const { return failure_.has_value(); }
  VaultSnapshot& snapshot() { return snap_; }
  Result<VaultSnapshot> finish();

 private:
  VaultFiles fixed_;
  std::string* failedPath_;
  VaultSnapshot snap_;
  std::vector<Transaction> last_;
  std::optional<Error> failure_;
};

// The version written in a marker text; nullopt when it is not a whole number.
std::optional<int> markerVersion(const std::string& text);

}  // namespace orvane
