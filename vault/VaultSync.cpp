#include "vault/VaultSync.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <unordered_set>

#include "vault/CycleFileKey.h"
#include "vault/Merge.h"
#include "vault/ReadThreads.h"
#include "vault/VaultFormat.h"
#include "vault/VaultMigration.h"

namespace orvane {

TextFingerprint fingerprintOf(std::string_view text) {
  return TextFingerprint{text.size(), std::hash<std::string_view>{}(text)};
}

namespace {

CycleFileMark textMark(std::string_view text) { return CycleFileMark{std::string(), fingerprintOf(text)}; }

}  // namespace

namespace {

// From this many files to read, a backend that allows it reads them on several threads.
constexpr size_t kSpreadReadFiles = 16;

bool needsMigration(const std::string* marker) {
  return marker == nullptr || marker->empty() || markerVersion(*marker) < VAULT_FORMAT_VERSION;
}

}  // namespace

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
  std::unordered_set<std::string> unchanged;
  std::unordered_map<std::string, std::string> stamps;
  return readChanged(false, unchanged, stamps);
}

Result<VaultFiles> VaultSync::readChanged(bool trustStamps, std::unordered_set<std::string>& unchanged,
                                          std::unordered_map<std::string, std::string>& stamps) {
  if (backend_->hasReadAllFlat()) return backend_->readAllFlat();
  const bool stamped = backend_->hasStamps();
  // The cycle files, with their stamps now when they are to be trusted and some text read before
  // may be vouched for (none before the first read: each file's stamp is then taken as it is read).
  std::vector<std::pair<std::string, std::string>> names;
  if (stamped && trustStamps && !stamps_.empty()) {
    Result<std::vector<std::pair<std::string, std::string>>> listed = backend_->listStamped("cycles");
    if (!listed.ok()) return listed.error();
    names = std::move(*listed);
  } else {
    Result<std::vector<std::string>> listed = backend_->list("cycles");
    if (!listed.ok()) return listed.error();
    for (std::string& name : *listed) names.emplace_back(std::move(name), std::string());
  }
  // The files in the vault's order, each read or, when its stamp vouches for the memo's text, not.
  struct Slot {
    explicit Slot(std::string at) : path(std::move(at)) {}
    std::string path;
    bool unchanged = false;
    Result<std::optional<std::string>> text = std::optional<std::string>();
    std::string stamp;
  };
  std::vector<Slot> slots;
  slots.reserve(kVaultRootFiles.size() + names.size());
  for (std::string_view path : kVaultRootFiles) slots.emplace_back(std::string(path));
  for (auto& [name, listedStamp] : names) {
    Slot& slot = slots.emplace_back("cycles/" + name);
    if (!stamped || !trustStamps || listedStamp.empty()) continue;
    const auto known = stamps_.find(slot.path);
    if (known != stamps_.end() && memo_.holds(slot.path) && listedStamp == known->second) {
      slot.unchanged = true;
      slot.stamp = std::move(listedStamp);
    }
  }
  std::vector<size_t> toRead;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i].unchanged) toRead.push_back(i);
  }
  // Each thread takes the next file not taken yet; none is taken after a failure.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    for (size_t task; !failed.load(std::memory_order_relaxed) &&
                      (task = next.fetch_add(1, std::memory_order_relaxed)) < toRead.size();) {
      Slot& slot = slots[toRead[task]];
      slot.text = stamped ? backend_->readStamped(slot.path, slot.stamp) : backend_->read(slot.path);
      if (!slot.text.ok()) failed.store(true, std::memory_order_relaxed);
    }
  };
  const bool spread = backend_->readsAtOnce() && toRead.size() >= kSpreadReadFiles;
  runOnThreads(spread ? std::min(cycleFileReadThreads(), toRead.size()) : 1, work);
  // The first failure in the vault's order is the read's: a file after it may not have been read.
  VaultFiles files;
  for (Slot& slot : slots) {
    if (slot.unchanged) {
      unchanged.insert(slot.path);
      stamps.emplace(slot.path, std::move(slot.stamp));
      files.appendAbsent(std::move(slot.path), std::string());
      continue;
    }
    if (!slot.text.ok()) return slot.text.error();
    if (!slot.text->has_value()) continue;
    if (!slot.stamp.empty()) stamps.emplace(slot.path, std::move(slot.stamp));
    files.appendAbsent(std::move(slot.path), std::move(**slot.text));
  }
  return files;
}

Result<VaultSnapshot> VaultSync::load() {
  written_.reset();
  lastReadKnown_ = false;
  lastRead_ = VaultFiles();
  std::unordered_set<std::string> unchanged;
  std::unordered_map<std::string, std::string> stamps;
  Result<VaultFiles> files = readChanged(true, unchanged, stamps);
  if (!files.ok()) return files.error();
  if (!unchanged.empty() && needsMigration(files->find(kMarkerFile))) {
    // A migration rewrites every file from its text: read those not read yet.
    VaultFiles all;
    for (const auto& [path, text] : *files) {
      if (!unchanged.contains(path)) {
        all.appendAbsent(path, text);
        continue;
      }
      Result<std::optional<std::string>> read = backend_->read(path);
      if (!read.ok()) return read.error();
      if (read->has_value()) all.appendAbsent(path, std::move(**read));
    }
    *files = std::move(all);
    unchanged.clear();
  }
  MigratedVaultFiles migrated = migrateVaultFiles(std::move(*files));
  marksKnown_ = false;
  marks_.clear();
  if (migrated.changed) {
    stamps_.clear();
    for (const auto& [path, text] : migrated.files) {
      if (Status s = backend_->write(path, text); !s.ok()) return s.error();
    }
    return fromVaultFiles(std::move(migrated.files), nullptr, &memo_);
  }
  // The cycle files' texts are the memo's once read. Each keeps its mark: its stamp, or, where the
  // backend gave none, the fingerprint of the text read.
  const bool marking = backend_->hasStamps() && !backend_->hasReadAllFlat();
  for (const auto& [path, text] : migrated.files) {
    const bool cycle = path.starts_with("cycles/");
    lastRead_.appendAbsent(path, cycle ? std::string() : text);
    if (!cycle || !marking) continue;
    const auto stamp = stamps.find(path);
    marks_.emplace(path, stamp != stamps.end() ? CycleFileMark{stamp->second, TextFingerprint{}} : textMark(text));
  }
  // The texts go to the memo uncopied.
  Result<VaultSnapshot> snapshot =
      fromVaultFiles(std::move(migrated.files), unchanged, nullptr, memo_,
                     backend_->readsCheckedUtf8() ? Utf8Text::Checked : Utf8Text::Unchecked);
  if (!snapshot.ok()) {
    stamps_.clear();
    return snapshot;
  }
  // The memo now keeps exactly the cycle files read, so only their stamps are kept.
  std::erase_if(stamps, [](const auto& stamp) { return !stamp.first.starts_with("cycles/"); });
  stamps_ = std::move(stamps);
  lastReadKnown_ = true;
  marksKnown_ = marking;
  return snapshot;
}

Result<std::optional<VaultSnapshot>> VaultSync::loadUnchanged(const CycleFileMarks& marks) {
  written_.reset();
  return checkUnchanged(marks, nullptr);
}

Result<std::optional<VaultSnapshot>> VaultSync::checkUnchanged(const CycleFileMarks& marks, VaultFiles* fixedRead) {
  lastReadKnown_ = false;
  lastRead_ = VaultFiles();
  if (!backend_->hasStamps() || backend_->hasReadAllFlat()) return std::optional<VaultSnapshot>();
  Result<std::vector<std::pair<std::string, std::string>>> names = backend_->listStamped("cycles");
  if (!names.ok()) return names.error();
  if (names->size() != marks.size()) return std::optional<VaultSnapshot>();
  CycleFileMarks now;
  for (auto& [name, stamp] : *names) {
    std::string path = "cycles/" + name;
    const auto mark = marks.find(path);
    if (mark == marks.end()) return std::optional<VaultSnapshot>();
    if (!stamp.empty() && stamp == mark->second.stamp) {
      now.emplace(std::move(path), mark->second);
      continue;
    }
    // Another stamp: only a mark by the text's fingerprint can tell the text unchanged.
    if (!mark->second.stamp.empty()) return std::optional<VaultSnapshot>();
    Result<std::optional<std::string>> text = backend_->readStamped(path, stamp);
    if (!text.ok()) return text.error();
    if (!text->has_value()) return std::optional<VaultSnapshot>();
    CycleFileMark read = textMark(**text);
    if (read.text != mark->second.text) return std::optional<VaultSnapshot>();
    read.stamp = std::move(stamp);
    now.emplace(std::move(path), std::move(read));
  }
  VaultFiles fixed;
  for (std::string_view path : kVaultRootFiles) {
    Result<std::optional<std::string>> text = backend_->read(std::string(path));
    if (!text.ok()) return text.error();
    if (text->has_value()) fixed.appendAbsent(std::string(path), std::move(**text));
  }
  if (needsMigration(fixed.find(kMarkerFile))) return std::optional<VaultSnapshot>();
  if (fixedRead != nullptr) *fixedRead = fixed;
  Result<VaultSnapshot> snapshot = fromVaultFiles(std::move(fixed));
  if (!snapshot.ok()) return snapshot.error();
  marks_ = std::move(now);
  marksKnown_ = true;
  return std::optional<VaultSnapshot>(std::move(*snapshot));
}

Status VaultSync::write(const VaultSnapshot& snapshot, const std::string& now, bool changedOnly, VaultFiles* written) {
  if (written != nullptr) *written = VaultFiles();
  written_.reset();
  // What this write compares against is gone once the vault changes.
  const bool againstLastRead = changedOnly && lastReadKnown_;
  lastReadKnown_ = false;
  VaultMeta stamp = snapshot.meta;
  stamp.lastDevice = deviceId_;
  stamp.lastWriteAt = now;
  // The marks hold again once every file is written.
  const bool marking = backend_->hasStamps() && !backend_->hasReadAllFlat();
  const bool marksWere = marksKnown_;
  marksKnown_ = false;
  const auto record = [this, written, marking](const VaultFiles::Entry& file) {
    if (written != nullptr) written->appendAbsent(file.first, file.second);
    if (marking && file.first.starts_with("cycles/")) marks_.insert_or_assign(file.first, textMark(file.second));
  };

  if (!againstLastRead) {
    marks_.clear();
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
    marksKnown_ = marking;
    return Status::success();
  }

  // The files of "cycles" that the new vault lacks come from the files just read: a file another
  // device added since is kept for the next sync to read.
  VaultFilesChange change = vaultFilesChange(snapshot, lastRead_, memo_, &stamp);
  for (const std::string& path : change.stale) {
    if (Status s = backend_->remove(path); !s.ok()) return s;
    marks_.erase(path);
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
  marksKnown_ = marksWere;
  return Status::success();
}

namespace {

using Group = std::vector<Transaction>;

std::string cycleFilePath(std::string_view label) { return "cycles/" + cycleFileKey(label) + ".json"; }

// A copy of everything but the entries.
VaultSnapshot withoutEntries(const VaultSnapshot& s) {
  return VaultSnapshot{s.version, {}, s.config, s.configUpdatedAt, s.importedHashes, s.meta, s.reconcile};
}

std::uint64_t idHash(std::string_view id) { return std::hash<std::string_view>{}(id); }

// The path of each entry's cycle file, its label folded once however often it recurs.
class PathOfLabel {
 public:
  const std::string& operator()(const Transaction& t) {
    const std::string_view label = t.cycle();
    if (last_ == nullptr || label != lastLabel_) {
      auto hit = paths_.find(label);
      if (hit == paths_.end()) hit = paths_.emplace(label, cycleFilePath(label)).first;  // the label lives in `t`
      lastLabel_ = label;
      last_ = &hit->second;
    }
    return *last_;
  }

 private:
  std::unordered_map<std::string_view, std::string> paths_;
  std::string_view lastLabel_;
  const std::string* last_ = nullptr;
};

// The entries of each cycle file, in list order.
std::unordered_map<std::string, Group> groupByPath(const std::vector<Transaction>& entries) {
  std::unordered_map<std::string, Group> out;
  PathOfLabel pathOf;
  std::string_view lastPath;
  Group* group = nullptr;
  for (const Transaction& t : entries) {
    const std::string& path = pathOf(t);
    if (group == nullptr || path != lastPath) {
      group = &out[path];
      lastPath = path;
    }
    group->push_back(t);
  }
  return out;
}

// How many entries of [begin, end) lie in the file whose entries are `group`: those with a label
// of that file's entries (every entry of that file in the list is one of them).
size_t countInGroup(const Group& group, std::vector<Transaction>::const_iterator begin,
                    std::vector<Transaction>::const_iterator end) {
  std::unordered_set<std::string_view> labels;
  for (const Transaction& t : group) labels.insert(t.cycle());
  size_t count = 0;
  std::string_view last;
  bool lastIn = false;
  bool any = false;
  for (auto it = begin; it != end; ++it) {
    const std::string_view label = it->cycle();
    if (!any || label != last) {
      any = true;
      last = label;
      lastIn = labels.contains(label);
    }
    count += lastIn ? 1 : 0;
  }
  return count;
}

}  // namespace

Result<std::optional<VaultSnapshot>> VaultSync::syncWritten(VaultSnapshot& local, const std::string& now, bool* wrote) {
  using Nothing = std::optional<VaultSnapshot>;
  if (wrote != nullptr) *wrote = false;
  // Put back only once this sync has gone well.
  std::optional<Written> kept = std::move(written_);
  written_.reset();
  if (!kept || !marksKnown_ || backend_->hasChecksums()) return Nothing();
  VaultFiles fixed;
  Result<Nothing> vault = checkUnchanged(marks_, &fixed);
  if (!vault.ok()) return vault.error();
  if (!vault->has_value()) return Nothing();

  // The stretch of the device's list that differs from the list written: the records before and
  // after it are the very ones written, and the vault holds them as they are.
  const std::vector<Transaction>& mine = local.transactions;
  std::vector<Transaction>& before = kept->entries;
  const size_t most = std::min(mine.size(), before.size());
  size_t head = 0;
  while (head < most && mine[head].sharesRecordWith(before[head])) ++head;
  size_t tail = 0;
  while (tail < most - head && mine[mine.size() - 1 - tail].sharesRecordWith(before[before.size() - 1 - tail])) ++tail;
  const size_t mineEnd = mine.size() - tail;
  const size_t beforeEnd = before.size() - tail;

  // The stretch merged as syncStep merges the whole lists: the vault's version of an id when it is
  // strictly later, else the device's. The written list holds each id once.
  std::unordered_map<std::string_view, size_t> old;
  old.reserve(beforeEnd - head);
  for (size_t j = head; j < beforeEnd; ++j) old.emplace(before[j].id(), j);
  std::vector<Transaction> stretch;
  stretch.reserve(mineEnd - head);
  std::unordered_set<std::string_view> seen;
  std::vector<std::string_view> fresh;  // ids the stretch of the vault lacks
  bool same = true;                     // the vault holds each entry of the stretch's merge already
  for (size_t i = head; i < mineEnd; ++i) {
    const Transaction& t = mine[i];
    if (!seen.insert(t.id()).second) return Nothing();  // an id twice in the device's list
    const auto hit = old.find(t.id());
    if (hit == old.end()) {
      fresh.push_back(t.id());
      stretch.push_back(t);
      same = false;
      continue;
    }
    const Transaction& theirs = before[hit->second];
    const std::string_view time = effectiveTime(theirs);
    const std::string_view mineTime = effectiveTime(t);
    stretch.push_back(!t.sharesRecordWith(theirs) && time > mineTime ? theirs : t);
    if (!t.sharesRecordWith(theirs) && time < mineTime) same = false;
  }
  // An entry of the vault that the device's list lacks would go to the end of the merge.
  if (seen.size() - fresh.size() != old.size()) return Nothing();
  if (!fresh.empty()) {
    if (!kept->ids) {
      kept->ids.emplace();
      kept->ids->reserve(before.size() * 2);
      for (const Transaction& t : before) kept->ids->insert(idHash(t.id()));
    }
    // One that may be elsewhere in the list: the whole road merges it with that copy.
    for (std::string_view id : fresh) {
      if (kept->ids->contains(idHash(id))) return Nothing();
    }
  }

  MergedSnapshot merge = mergeWithVault(withoutEntries(local), **vault);
  VaultSnapshot& out = merge.snapshot;
  // The result is the device's list with its stretch merged: the list itself is taken, and only the
  // records of the stretch that the vault's side won are put in (a copy of the whole list would
  // count a reference to every record, and its end release them all).
  const auto takeMine = [&] {
    std::vector<Transaction> list = std::move(local.transactions);
    for (size_t k = 0; k < stretch.size(); ++k) {
      if (!list[head + k].sharesRecordWith(stretch[k])) list[head + k] = stretch[k];
    }
    return list;
  };
  if (same && merge.sameAsVault) {
    // Nothing to write: the vault's files still hold the list written.
    out.transactions = takeMine();
    written_ = std::move(kept);
    return Nothing(std::move(out));
  }

  if (!kept->byPath) {
    kept->byPath = groupByPath(before);
    // The list written gives exactly the vault's cycle files.
    bool exact = kept->byPath->size() == marks_.size();
    for (const auto& [path, group] : *kept->byPath) exact = exact && marks_.contains(path);
    if (!exact) return Nothing();
  }
  auto& byPath = *kept->byPath;
  // Each cycle file of an entry of the stretch, before or after the merge: its entries from the
  // stretch written before (together in the file, as the stretch is in the list) give way to those
  // of the merged stretch.
  struct Touched {
    std::vector<const Transaction*> old;
    Group now;
  };
  std::map<std::string, Touched> touched;
  PathOfLabel pathOf;
  for (size_t j = head; j < beforeEnd; ++j) {
    touched[pathOf(before[j])].old.push_back(&before[j]);
  }
  for (const Transaction& t : stretch) touched[pathOf(t)].now.push_back(t);
  std::map<std::string, Group> groups;  // the touched files' entries after the merge
  for (auto& [path, file] : touched) {
    const auto known = byPath.find(path);
    const Group empty;
    const Group& group = known != byPath.end() ? known->second : empty;
    size_t at = 0;
    if (!file.old.empty()) {
      while (at < group.size() && !group[at].sharesRecordWith(*file.old.front())) ++at;
      if (group.size() - at < file.old.size()) return Nothing();
      for (size_t k = 1; k < file.old.size(); ++k) {
        if (!group[at + k].sharesRecordWith(*file.old[k])) return Nothing();
      }
    } else if (head == 0) {
      at = 0;
    } else if (tail == 0) {
      at = group.size();
    } else if (head <= tail) {
      at = countInGroup(group, before.begin(), before.begin() + static_cast<std::ptrdiff_t>(head));
    } else {
      at = group.size() - countInGroup(group, before.begin() + static_cast<std::ptrdiff_t>(beforeEnd), before.end());
    }
    Group next;
    next.reserve(group.size() - file.old.size() + file.now.size());
    next.insert(next.end(), group.begin(), group.begin() + static_cast<std::ptrdiff_t>(at));
    next.insert(next.end(), file.now.begin(), file.now.end());
    next.insert(next.end(), group.begin() + static_cast<std::ptrdiff_t>(at + file.old.size()), group.end());
    // A file whose entries are still the very records written keeps its text.
    const bool untouched = next.size() == group.size() &&
                           std::equal(next.begin(), next.end(), group.begin(),
                                      [](const Transaction& a, const Transaction& b) { return a.sharesRecordWith(b); });
    if (!untouched) groups.emplace(path, std::move(next));
  }

  // The touched cycle files and the fixed files, as a whole rewrite writes them.
  VaultMeta stamp = out.meta;
  stamp.lastDevice = deviceId_;
  stamp.lastWriteAt = now;
  VaultSnapshot part = withoutEntries(out);
  for (const auto& [path, group] : groups)
    part.transactions.insert(part.transactions.end(), group.begin(), group.end());
  const VaultFiles files = toVaultFiles(part, nullptr, &stamp);
  std::vector<const VaultFiles::Entry*> changed;
  const VaultFiles::Entry* meta = nullptr;
  for (const VaultFiles::Entry& file : files) {
    if (file.first == kMetaFile) {
      meta = &file;
    } else if (file.first.starts_with("cycles/") || fixed.find(file.first) == nullptr ||
               *fixed.find(file.first) != file.second) {
      changed.push_back(&file);
    }
  }
  // As write(): the marks hold again once every file is written.
  marksKnown_ = false;
  for (const auto& [path, group] : groups) {
    if (!group.empty() || !marks_.contains(path)) continue;
    if (Status s = backend_->remove(path); !s.ok()) return s.error();
    marks_.erase(path);
  }
  if (Status s = backend_->writeEach(changed); !s.ok()) return s.error();
  for (const VaultFiles::Entry* file : changed) {
    if (file->first.starts_with("cycles/")) marks_.insert_or_assign(file->first, textMark(file->second));
  }
  if (Status s = backend_->write(meta->first, meta->second); !s.ok()) return s.error();
  marksKnown_ = true;
  if (wrote != nullptr) *wrote = true;
  out.transactions = takeMine();

  // The vault now holds the merged list.
  for (auto& [path, group] : groups) {
    if (group.empty()) {
      byPath.erase(path);
    } else {
      byPath.insert_or_assign(path, std::move(group));
    }
  }
  const auto first = before.begin() + static_cast<std::ptrdiff_t>(head);
  if (stretch.size() == beforeEnd - head) {
    std::move(stretch.begin(), stretch.end(), first);
  } else {
    before.erase(first, before.begin() + static_cast<std::ptrdiff_t>(beforeEnd));
    before.insert(before.begin() + static_cast<std::ptrdiff_t>(head), std::make_move_iterator(stretch.begin()),
                  std::make_move_iterator(stretch.end()));
  }
  if (kept->ids) {
    for (std::string_view id : fresh) kept->ids->insert(idHash(id));
  }
  written_ = std::move(kept);
  return Nothing(std::move(out));
}

void VaultSync::keepWritten(const VaultSnapshot& merged) {
  written_.reset();
  if (!marksKnown_ || !backend_->hasStamps() || backend_->hasReadAllFlat() || backend_->hasChecksums()) return;
  written_.emplace();
  written_->entries = merged.transactions;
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

Result<VaultSnapshot> syncStep(VaultSync& engine, VaultSnapshot local, const std::string& now, bool* wrote,
                               const CycleFileMarks* synced) {
  if (wrote != nullptr) *wrote = false;
  if (synced == nullptr) {
    // After this engine's last write, only the cycle files of what changed since are handled.
    Result<std::optional<VaultSnapshot>> known = engine.syncWritten(local, now, wrote);
    if (!known.ok()) return known.error();
    if (known->has_value()) return std::move(**known);
  }
  if (synced != nullptr) {
    Result<std::optional<VaultSnapshot>> unchanged = engine.loadUnchanged(*synced);
    if (!unchanged.ok()) return unchanged.error();
    if (unchanged->has_value()) {
      // The vault's cycle files hold what `local` holds: its very records stand for theirs.
      VaultSnapshot& vault = **unchanged;
      vault.transactions = local.transactions;
      MergedSnapshot merge = mergeWithVault(local, vault);
      if (merge.sameAsVault) return std::move(merge.snapshot);
    }
  }
  const VaultSnapshot* mine = &local;
  VaultSnapshot again;  // the local side of a sync run again: the merge written before
  for (int round = 0;; ++round) {
    Result<VaultSnapshot> vault = engine.load();
    if (!vault.ok()) return vault.error();
    MergedSnapshot merge = mergeWithVault(*mine, *vault);
    VaultSnapshot& merged = merge.snapshot;
    if (merge.sameAsVault) return std::move(merged);
    VaultFiles written;
    if (Status s = engine.write(merged, now, true, &written); !s.ok()) return s.error();
    if (wrote != nullptr) *wrote = true;
    engine.keepWritten(merged);
    if (round == kSyncAgainLimit) return std::move(merged);
    // Another device writing at the same moment may have written over a file of this write, with
    // its own content lacking this device's changes: then sync again, which merges both. A
    // failed check leaves that to the next sync; the write itself succeeded.
    Result<bool> overwritten = engine.overwritten(written);
    if (!overwritten.ok() || !*overwritten) return std::move(merged);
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
  Result<VaultSnapshot> merged = syncStep(engine, std::move(mine), now);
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
