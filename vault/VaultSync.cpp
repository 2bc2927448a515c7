#include "vault/VaultSync.h"

#include <algorithm>
#include <unordered_set>

#include "vault/Merge.h"
#include "vault/VaultFormat.h"
#include "vault/VaultMigration.h"

namespace orvane {

VaultSeed VaultSeed::from(const VaultSnapshot& snapshot) {
  VaultSeed seed;
  seed.transactions = snapshot.transactions;
  seed.config = snapshot.config;
  seed.configUpdatedAt = snapshot.configUpdatedAt;
  seed.importedHashes = snapshot.importedHashes;
  seed.meta = snapshot.meta;
  seed.reconcile = snapshot.reconcile;
  return seed;
}

VaultSync::VaultSync(std::shared_ptr<StorageBackend> backend, std::string deviceId)
    : backend_(std::move(backend)), deviceId_(std::move(deviceId)) {}

Result<VaultFiles> VaultSync::readAll() {
  if (backend_->hasReadAllFlat()) return backend_->readAllFlat();
  Result<std::vector<std::string>> names = backend_->list("cycles");
  if (!names.ok()) return names.error();
  std::vector<std::string> paths(kVaultRootFiles.begin(), kVaultRootFiles.end());
  for (const std::string& name : *names) paths.push_back("cycles/" + name);
  VaultFiles files;
  for (std::string& path : paths) {
    Result<std::optional<std::string>> text = backend_->read(path);
    if (!text.ok()) return text.error();
    if (text->has_value()) files.set(std::move(path), std::move(**text));
  }
  return files;
}

Result<VaultSnapshot> VaultSync::load(std::optional<VaultFiles>* read) {
  if (read != nullptr) read->reset();
  Result<VaultFiles> files = readAll();
  if (!files.ok()) return files.error();
  MigratedVaultFiles migrated = migrateVaultFiles(std::move(*files));
  if (migrated.changed) {
    for (const auto& [path, text] : migrated.files) {
      if (Status s = backend_->write(path, text); !s.ok()) return s.error();
    }
  }
  // Files that the caller does not get back are taken over: their texts go to the memo uncopied.
  if (read == nullptr || migrated.changed) return fromVaultFiles(std::move(migrated.files), nullptr, &memo_);
  Result<VaultSnapshot> snapshot = fromVaultFiles(migrated.files, nullptr, &memo_);
  if (snapshot.ok()) *read = std::move(migrated.files);
  return snapshot;
}

Status VaultSync::write(const VaultSnapshot& snapshot, const std::string& now, const VaultFiles* previous,
                        VaultFiles* written) {
  if (written != nullptr) *written = VaultFiles();
  VaultMeta stamp = snapshot.meta;
  stamp.lastDevice = deviceId_;
  stamp.lastWriteAt = now;
  const auto record = [written](const VaultFiles::Entry& file) {
    if (written != nullptr) written->appendAbsent(file.first, file.second);
  };

  if (previous == nullptr) {
    VaultFiles files = toVaultFiles(snapshot, &memo_, &stamp);
    // The files of "cycles" that the new vault lacks, from a listing.
    Result<std::vector<std::string>> names = backend_->list("cycles");
    if (!names.ok()) return names.error();
    for (const std::string& name : *names) {
      std::string path = "cycles/" + name;
      if (files.contains(path)) continue;
      if (Status s = backend_->remove(path); !s.ok()) return s;
    }
    for (const VaultFiles::Entry& file : files) {
      if (Status s = backend_->write(file.first, file.second); !s.ok()) return s;
      record(file);
    }
    return Status::success();
  }

  // The files of "cycles" that the new vault lacks come from the files just read: a file another
  // device added since is kept for the next sync to read.
  VaultFilesChange change = vaultFilesChange(snapshot, *previous, &memo_, &stamp);
  for (const std::string& path : change.stale) {
    if (Status s = backend_->remove(path); !s.ok()) return s;
  }
  std::vector<const VaultFiles::Entry*> changed;
  const VaultFiles::Entry* meta = nullptr;
  for (const VaultFiles::Entry& file : change.changed) {
    if (file.first == kMetaFile) {
      meta = &file;
    } else {
      changed.push_back(&file);
    }
  }
  if (Status s = backend_->writeEach(changed); !s.ok()) return s;
  for (const VaultFiles::Entry* file : changed) record(*file);
  if (meta != nullptr) {
    if (Status s = backend_->write(meta->first, meta->second); !s.ok()) return s;
    record(*meta);
  }
  return Status::success();
}

Result<bool> VaultSync::overwritten(const VaultFiles& written) {
  if (written.empty() || !backend_->hasChecksums()) return false;
  Result<std::map<std::string, std::string>> now = backend_->listChecksums();
  if (!now.ok()) return now.error();
  for (const auto& [path, text] : written) {
    const auto listed = now->find(path);
    if (listed == now->end()) return true;  // removed by another device's write
    // A file listed without a checksum cannot be compared: taken as still this write's.
    if (!listed->second.empty() && listed->second != backend_->checksumOf(text)) return true;
  }
  return false;
}

Result<VaultSnapshot> VaultSync::create(std::shared_ptr<StorageBackend> backend, const std::string& deviceId,
                                        const VaultSeed& seed, const std::string& now) {
  VaultSnapshot snap;
  snap.version = 1;
  snap.transactions = seed.transactions.value_or(std::vector<Transaction>{});
  snap.importedHashes = seed.importedHashes.value_or(std::vector<std::string>{});
  snap.reconcile = seed.reconcile.value_or(std::vector<ReconcileItem>{});
  snap.config = seed.config.value_or(LedgerConfig{});
  snap.configUpdatedAt = seed.configUpdatedAt.value_or(now);
  snap.meta = seed.meta ? *seed.meta : newVaultMeta(deviceId, now);
  VaultSync engine(std::move(backend), deviceId);
  if (Status s = engine.write(snap, now); !s.ok()) return s.error();
  return snap;
}

Result<VaultSnapshot> syncStep(VaultSync& engine, const VaultSnapshot& local, const std::string& now, bool* wrote) {
  if (wrote != nullptr) *wrote = false;
  const VaultSnapshot* mine = &local;
  VaultSnapshot again;  // the local side of a sync run again: the merge written before
  for (int round = 0;; ++round) {
    std::optional<VaultFiles> read;
    Result<VaultSnapshot> vault = engine.load(&read);
    if (!vault.ok()) return vault.error();
    VaultSnapshot merged = mergeSnapshots(*mine, *vault);
    if (sameVaultContent(merged, *vault)) return merged;
    VaultFiles written;
    if (Status s = engine.write(merged, now, read ? &*read : nullptr, &written); !s.ok()) return s.error();
    if (wrote != nullptr) *wrote = true;
    if (round == kSyncAgainLimit) return merged;
    // Another device writing at the same moment may have written over a file of this write, with
    // its own content lacking this device's changes: then sync again, which merges both. A
    // failed check leaves that to the next sync; the write itself succeeded.
    Result<bool> overwritten = engine.overwritten(written);
    if (!overwritten.ok() || !*overwritten) return merged;
    again = std::move(merged);
    mine = &again;
  }
}

Status prepareVault(const std::shared_ptr<StorageBackend>& backend, const std::string& deviceId,
                    const VaultSnapshot& seed, const VaultSnapshot& local, const std::string& now) {
  Result<bool> marker = backend->exists(std::string(kMarkerFile));
  if (!marker.ok()) return marker.error();
  if (*marker) return Status::success();
  Result<bool> meta = backend->exists(std::string(kMetaFile));
  if (!meta.ok()) return meta.error();
  bool holdsVault = *meta;
  if (!holdsVault) {
    Result<std::vector<std::string>> cycles = backend->list("cycles");
    if (!cycles.ok()) return cycles.error();
    holdsVault =
        std::any_of(cycles->begin(), cycles->end(), [](const std::string& name) { return name.ends_with(".json"); });
  }
  if (!holdsVault) {
    Result<VaultSnapshot> created = VaultSync::create(backend, deviceId, VaultSeed::from(seed), now);
    if (!created.ok()) return created.error();
    return Status::success();
  }
  // The device's side keeps the new identity of the seed for a vault whose meta.json is gone too.
  VaultSnapshot mine = local;
  mine.meta = seed.meta;
  VaultSync engine(backend, deviceId);
  Result<VaultSnapshot> merged = syncStep(engine, mine, now);
  if (!merged.ok()) return merged.error();
  return Status::success();
}

VaultSnapshot newVaultSnapshot(const LedgerData& data, const std::string& deviceId, const std::string& now) {
  VaultSnapshot snap;
  snap.version = 1;
  snap.transactions.reserve(data.transactions.size());
  for (const Transaction& t : data.transactions) {
    Transaction entry = t;
    if (entry.updatedAt().empty()) entry.setText(Transaction::Field::UpdatedAt, now);
    snap.transactions.push_back(std::move(entry));
  }
  snap.config.cibles = data.config.cibles;
  snap.configUpdatedAt = now;
  snap.importedHashes = data.importedHashes;
  snap.meta = newVaultMeta(deviceId, now);
  return snap;
}

}  // namespace orvane
