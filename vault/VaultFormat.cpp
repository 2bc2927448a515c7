#include "vault/VaultFormat.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "common/JsonText.h"
#include "vault/CycleFileKey.h"
#include "vault/CycleFileReader.h"
#include "vault/ReadThreads.h"

namespace orvane {

namespace {

const std::string* presentFile(const VaultFiles& files, std::string_view path) {
  const std::string* text = files.find(path);
  return text != nullptr && !text->empty() ? text : nullptr;
}

bool isCycleFilePath(std::string_view path) {
  return path.size() >= 12 && path.starts_with("cycles/") && path.ends_with(".json");
}

Result<Json> parseFile(std::string_view path, std::string_view text, std::string* failedPath) {
  Result<Json> value = parseJson(text, path);
  if (!value.ok() && failedPath != nullptr) *failedPath = std::string(path);
  return value;
}

// The key of a cycle file's path "cycles/KEY.json".
std::string_view keyOfPath(std::string_view path) { return path.substr(7, path.size() - 12); }

// Whether every entry's label gives `key` (labels repeat: each run of one label is folded once).
bool allOfKey(const std::vector<Transaction>& entries, std::string_view key) {
  std::optional<std::string_view> label;
  for (const Transaction& t : entries) {
    if (label && t.cycle() == *label) continue;
    label = t.cycle();
    if (cycleFileKey(*label) != key) return false;
  }
  return true;
}

void appendCycleEntry(std::string& out, const Transaction& t) {
  out += out.size() == 1 ? "\n  " : ",\n  ";  // out starts as "["
  t.appendJsonText(out, 1);
}

}  // namespace

std::optional<int> markerVersion(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return 0;
  const size_t end = text.find_last_not_of(" \t\r\n") + 1;
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, value);
  if (ec != std::errc() || ptr != text.data() + end || !std::isfinite(value)) return std::nullopt;
  if (value > 1e9) return 1000000000;
  if (value < -1e9) return -1000000000;
  return static_cast<int>(std::floor(value));
}

// Gives each file of a snapshot in turn, in the order of toVaultFiles, as emit(path, text, kept):
// `kept` is the memo's text for a cycle file that the memo gives unchanged (`text` is then empty),
// else null, with the file's written `text`.
struct CycleFileMemoAccess {
  using KeptFile = std::pair<const std::string, CycleFileMemo::Kept>;

  // `order`, when given, holds the memo's files of their own key in the order read: an entry that
  // is the very record the memo keeps at the same place of that sequence goes to that file's key
  // without its label being looked at.
  template <typename Emit>
  static void emitFiles(const VaultSnapshot& snapshot, const VaultMeta& meta, const CycleFileMemo* reuse, Emit&& emit,
                        const std::vector<const KeptFile*>* order = nullptr) {
    emit(std::string(kMarkerFile), std::to_string(VAULT_FORMAT_VERSION), nullptr);
    emit(std::string(kMetaFile), toJsonText(meta.toJson()), nullptr);

    Json config = snapshot.config.toJson();
    config["updatedAt"] = snapshot.configUpdatedAt;
    emit(std::string(kConfigFile), toJsonText(config), nullptr);

    Json hashes = Json::array();
    for (const std::string& h : snapshot.importedHashes) hashes.push_back(h);
    emit(std::string(kImportedHashesFile), toJsonText(hashes), nullptr);

    Json reconcile = Json::array();
    for (const ReconcileItem& item : snapshot.reconcile) reconcile.push_back(item.toJson());
    emit(std::string(kReconcileFile), toJsonText(reconcile), nullptr);

    // Group the entries by key, groups in the order of their key's first occurrence.
    std::vector<std::pair<std::string, std::vector<const Transaction*>>> groups;  // key, entries
    std::unordered_map<std::string, size_t> groupOfKey;
    std::unordered_map<std::string_view, size_t> groupOfLabel;  // labels repeat: fold each once
    const auto groupOfKeyed = [&](std::string key) {
      auto [it, inserted] = groupOfKey.try_emplace(key, groups.size());
      if (inserted) groups.emplace_back(std::move(key), std::vector<const Transaction*>());
      return it->second;
    };
    constexpr size_t kNone = SIZE_MAX;
    std::vector<size_t> groupOfOrder(order != nullptr ? order->size() : 0, kNone);
    size_t file = 0;    // where the entry list stands in `order`: that file
    size_t within = 0;  // and that entry of it
    for (const Transaction& t : snapshot.transactions) {
      size_t group;
      if (file < groupOfOrder.size()) {
        const KeptFile& kept = *(*order)[file];
        const bool same = t.sharesRecordWith(kept.second.entries[within]);
        if (same && groupOfOrder[file] == kNone) groupOfOrder[file] = groupOfKeyed(std::string(keyOfPath(kept.first)));
        const size_t known = same ? groupOfOrder[file] : kNone;
        // An entry in place of the kept one (an edit) moves on as well.
        if (++within == kept.second.entries.size()) {
          ++file;
          within = 0;
        }
        if (known != kNone) {
          groups[known].second.push_back(&t);
          continue;
        }
      }
      if (auto hit = groupOfLabel.find(t.cycle()); hit != groupOfLabel.end()) {
        group = hit->second;
      } else {
        group = groupOfKeyed(cycleFileKey(t.cycle()));
        groupOfLabel.emplace(t.cycle(), group);  // the label lives in the snapshot's record
      }
      groups[group].second.push_back(&t);
    }
    // Each key has one group, and no fixed file lies in "cycles": every path is new.
    for (auto& [key, entries] : groups) {
      std::string path = "cycles/" + key + ".json";
      const CycleFileMemo::Kept* kept = keptFor(reuse, path, entries);
      if (kept != nullptr && kept->written) {
        emit(std::move(path), std::string(), kept->text.get());
        continue;
      }
      std::string text = "[";
      for (size_t i = 0; i < entries.size(); ++i) {
        appendCycleEntry(text, *entries[i]);
        // Room for the file's entries at once, from the size of its first one.
        if (i == 0) text.reserve(text.size() * entries.size() + text.size() * entries.size() / 8 + 8);
      }
      text += "\n]";
      if (kept != nullptr && *kept->text == text) kept->written = true;
      emit(std::move(path), std::move(text), nullptr);
    }
  }

  // fromVaultFiles; `takeFrom`, when given, is `files` itself, whose cycle texts may be taken;
  // `unchanged`, when given, the cycle files whose memo text is known to be the file's.
  static Result<VaultSnapshot> readFiles(const VaultFiles& files, VaultFiles* takeFrom, std::string* failedPath,
                                         CycleFileMemo* memo,
                                         const std::unordered_set<std::string>* unchanged = nullptr,
                                         Utf8Text utf8 = Utf8Text::Unchecked);

  static VaultFilesChange change(const VaultSnapshot& snapshot, const VaultFiles& read, const CycleFileMemo& memo,
                                 const VaultMeta* meta);

  // What the memo keeps for a path when `entries` are the very records read from it.
  static const CycleFileMemo::Kept* keptFor(const CycleFileMemo* reuse, const std::string& path,
                                            const std::vector<const Transaction*>& entries) {
    if (reuse == nullptr) return nullptr;
    const auto hit = reuse->byPath_.find(path);
    if (hit == reuse->byPath_.end() || hit->second.entries.size() != entries.size()) return nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i]->sharesRecordWith(hit->second.entries[i])) return nullptr;
    }
    return &hit->second;
  }
};

VaultFiles toVaultFiles(const VaultSnapshot& snapshot, const CycleFileMemo* reuse, const VaultMeta* meta) {
  VaultFiles files;
  CycleFileMemoAccess::emitFiles(snapshot, meta != nullptr ? *meta : snapshot.meta, reuse,
                                 [&files](std::string path, std::string text, const std::string* kept) {
                                   files.appendAbsent(std::move(path), kept != nullptr ? *kept : std::move(text));
                                 });
  return files;
}

VaultFilesChange CycleFileMemoAccess::change(const VaultSnapshot& snapshot, const VaultFiles& read,
                                             const CycleFileMemo& memo, const VaultMeta* meta) {
  VaultFilesChange change;
  std::unordered_set<std::string> cyclePaths;  // of the new vault
  cyclePaths.reserve(memo.byPath_.size() + 16);
  std::vector<const KeptFile*> order;  // the memo's files of their own key, as read
  for (const auto& [path, text] : read) {
    if (!path.starts_with("cycles/")) continue;
    const auto hit = memo.byPath_.find(path);
    if (hit != memo.byPath_.end() && hit->second.ownKey && !hit->second.entries.empty()) order.push_back(&*hit);
  }
  emitFiles(
      snapshot, meta != nullptr ? *meta : snapshot.meta, &memo,
      [&](std::string path, std::string text, const std::string* kept) {
        bool differs;
        if (path.starts_with("cycles/")) {
          const auto hit = memo.byPath_.find(path);
          // A kept text is the very text read for that path: nothing to compare.
          differs = hit == memo.byPath_.end() || (kept != hit->second.text.get() && *hit->second.text != text);
          cyclePaths.insert(path);
        } else {
          const std::string* before = read.find(path);
          differs = before == nullptr || *before != text;
        }
        if (differs) change.changed.appendAbsent(std::move(path), kept != nullptr ? *kept : std::move(text));
      },
      &order);
  for (const auto& [path, text] : read) {
    if (path.starts_with("cycles/") && !cyclePaths.contains(path)) change.stale.push_back(path);
  }
  return change;
}

VaultFilesChange vaultFilesChange(const VaultSnapshot& snapshot, const VaultFiles& read, const CycleFileMemo& memo,
                                  const VaultMeta* meta) {
  return CycleFileMemoAccess::change(snapshot, read, memo, meta);
}

namespace {

// The snapshot's config from the files' config.json (defaults when it is missing or empty).
Status readConfigFile(const VaultFiles& files, VaultSnapshot& snap, std::string* failedPath) {
  snap.config = defaultLedgerConfig();
  snap.configUpdatedAt = kEarliestTimestamp;
  if (const std::string* text = presentFile(files, "config.json")) {
    Result<Json> value = parseFile("config.json", *text, failedPath);
    if (!value.ok()) return value.error();
    snap.config = LedgerConfig::fromJson(*value);
    if (value->is_object()) {
      auto it = value->find("updatedAt");
      if (it != value->end() && it->is_string()) snap.configUpdatedAt = it->get<std::string>();
    }
  }
  return Status::success();
}

// The entries of one cycle file, or the reason it could not be read. With a `source` (which holds
// `text`), the entries share it and their texts stay in it.
Result<std::vector<Transaction>> readCycleFile(const std::string& path, std::string_view text, std::string* failedPath,
                                               TransactionBatch batch = TransactionBatch(),
                                               const std::shared_ptr<const std::string>& source = nullptr,
                                               Utf8Text utf8 = Utf8Text::Unchecked) {
  std::optional<std::vector<Transaction>> fast =
      source ? readCycleFileFast(source, std::move(batch), utf8) : readCycleFileFast(text, std::move(batch));
  if (fast) return std::move(*fast);
  Result<Json> value = parseFile(path, text, failedPath);
  if (!value.ok()) return value.error();
  if (!value->is_array()) {
    if (failedPath != nullptr) *failedPath = path;
    return Error(ErrorKind::Invalid, "Fichier de cycle invalide : " + path + " ne contient pas de liste.");
  }
  std::vector<Transaction> entries;
  entries.reserve(value->size());
  for (const Json& element : *value) entries.push_back(Transaction::fromJson(element));
  return entries;
}

// One cycle file parsed: its entries, or its failure with the path that failed, or what the
// parse threw (rethrown on the calling thread).
struct ParsedCycleFile {
  TransactionBatch batch;  // prepared by the calling thread
  Result<std::vector<Transaction>> entries = std::vector<Transaction>();
  std::string failedPath;
  std::exception_ptr thrown;
  // For the memo (parsed from a shared text): whether every entry's label gives the file's key,
  // looked at while the file's text is still near at hand.
  bool ownKey = false;
};

// Below this many bytes of text in all, the files are parsed on the calling thread alone: a
// thread's start would cost more than it saves.
constexpr size_t kParallelParseBytes = 512 * 1024;

using SharedTexts = std::vector<std::shared_ptr<const std::string>>;

// The cycle files `which` (indexes into `files`) parsed, in that order; with `sources` (one for each
// of `which`), the texts there instead of those of `files`, which the entries then share. Large reads are spread
// over the machine's cores (see setCycleFileReadThreads), each thread taking the next
// file not yet taken; a file after one that failed is not parsed (only the first failure in order
// counts, and every file before it is parsed all the same).
std::vector<ParsedCycleFile> parseCycleFiles(const VaultFiles& files, const std::vector<size_t>& which,
                                             const SharedTexts& sources, Utf8Text utf8) {
  std::vector<ParsedCycleFile> parsed(which.size());
  const auto textOf = [&](size_t task) -> std::string_view {
    return sources.empty() ? std::string_view(files.entries()[which[task]].second) : std::string_view(*sources[task]);
  };
  size_t bytes = 0;
  for (size_t task = 0; task < which.size(); ++task) bytes += textOf(task).size();
  std::atomic<size_t> nextTask{0};
  std::atomic<size_t> firstFailure{SIZE_MAX};
  const auto work = [&] {
    for (;;) {
      const size_t task = nextTask.fetch_add(1, std::memory_order_relaxed);
      if (task >= which.size() || task > firstFailure.load(std::memory_order_relaxed)) return;
      const std::string& path = files.entries()[which[task]].first;
      ParsedCycleFile& one = parsed[task];
      try {
        one.entries = readCycleFile(path, textOf(task), &one.failedPath, std::move(one.batch),
                                    sources.empty() ? nullptr : sources[task], utf8);
      } catch (...) {
        one.thrown = std::current_exception();
      }
      if (!one.thrown && one.entries.ok() && !sources.empty()) one.ownKey = allOfKey(*one.entries, keyOfPath(path));
      if (one.thrown || !one.entries.ok()) {
        size_t seen = firstFailure.load(std::memory_order_relaxed);
        while (task < seen && !firstFailure.compare_exchange_weak(seen, task, std::memory_order_relaxed)) {
        }
      }
    }
  };
  const size_t threads = bytes < kParallelParseBytes ? 1 : std::min(cycleFileReadThreads(), which.size());
  if (threads > 1) {
    for (size_t task = 0; task < which.size(); ++task)
      parsed[task].batch = cycleFileBatch(textOf(task), !sources.empty());
  }
  runOnThreads(threads, work);
  return parsed;
}

// The rest of the snapshot, read after the cycle files: meta, findings, hashes and version.
Status readOtherFiles(const VaultFiles& files, VaultSnapshot& snap, std::string* failedPath) {
  if (const std::string* text = presentFile(files, "meta.json")) {
    Result<Json> value = parseFile("meta.json", *text, failedPath);
    if (!value.ok()) return value.error();
    snap.meta = VaultMeta::fromJson(*value);
  }

  if (const std::string* text = presentFile(files, "reconcile.json")) {
    Result<Json> value = parseFile("reconcile.json", *text, failedPath);
    if (!value.ok()) return value.error();
    if (value->is_array()) {
      for (const Json& element : *value) snap.reconcile.push_back(ReconcileItem{element});
    }
  }

  if (const std::string* text = presentFile(files, "imported-hashes.json")) {
    Result<Json> value = parseFile("imported-hashes.json", *text, failedPath);
    if (!value.ok()) return value.error();
    if (value->is_array()) {
      for (const Json& element : *value) {
        if (element.is_string()) snap.importedHashes.push_back(element.get<std::string>());
      }
    }
  }

  snap.version = VAULT_FORMAT_VERSION;
  if (const std::string* text = presentFile(files, ".orvane")) snap.version = markerVersion(*text).value_or(0);
  return Status::success();
}

}  // namespace

Result<VaultSnapshot> CycleFileMemoAccess::readFiles(const VaultFiles& files, VaultFiles* takeFrom,
                                                     std::string* failedPath, CycleFileMemo* memo,
                                                     const std::unordered_set<std::string>* unchanged, Utf8Text utf8) {
  VaultSnapshot snap;
  if (Status config = readConfigFile(files, snap, failedPath); !config.ok()) return config.error();

  // The cycle files in order: each takes the memo's entries, or is parsed (all of those at once,
  // see parseCycleFiles); the first failure in the files' order is the read's.
  struct Part {
    size_t file;
    const std::vector<Transaction>* kept;  // the memo's entries, else null: parsed
  };
  std::vector<Part> order;
  std::vector<size_t> toParse;                                // indexes into `files`
  std::unordered_map<std::string, CycleFileMemo::Kept> kept;  // the memo after this read
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& [path, text] = files.entries()[i];
    if (!isCycleFilePath(path)) continue;
    if (memo != nullptr) {
      auto hit = memo->byPath_.find(path);
      // The whole text is compared: only the very text the entries were read from gives them,
      // unless the reader knows the file unchanged since (then its text was not read again).
      if (hit != memo->byPath_.end() &&
          ((unchanged != nullptr && unchanged->contains(path)) || *hit->second.text == text)) {
        auto moved = kept.insert_or_assign(path, std::move(hit->second)).first;
        memo->byPath_.erase(hit);
        order.push_back(Part{i, &moved->second.entries});
        continue;
      }
    }
    order.push_back(Part{i, nullptr});
    toParse.push_back(i);
  }
  // With a memo, which keeps each text read, the entries share that text instead of copying theirs.
  SharedTexts sources;
  if (memo != nullptr) {
    sources.reserve(toParse.size());
    for (size_t i : toParse) {
      // Files taken over give their text, uncopied.
      std::string text = takeFrom != nullptr ? takeFrom->takeText(i) : std::string(files.entries()[i].second);
      sources.push_back(std::make_shared<const std::string>(std::move(text)));
    }
  }
  std::vector<ParsedCycleFile> parsed = parseCycleFiles(files, toParse, sources, utf8);

  // Each file's entries, gathered before the list is made in one allocation of its whole size.
  std::vector<const std::vector<Transaction>*> parts;  // in file order, from `parsed` or the memo
  parts.reserve(order.size());
  size_t next = 0;  // in `parsed`
  for (const Part& part : order) {
    if (part.kept != nullptr) {
      parts.push_back(part.kept);
      continue;
    }
    ParsedCycleFile& one = parsed[next++];
    if (one.thrown) std::rethrow_exception(one.thrown);
    if (!one.entries.ok()) {
      if (failedPath != nullptr && !one.failedPath.empty()) *failedPath = std::move(one.failedPath);
      return one.entries.error();
    }
    const std::string& path = files.entries()[part.file].first;
    if (memo != nullptr) {
      std::shared_ptr<const std::string> keptText = std::move(sources[next - 1]);
      const bool ownKey = one.ownKey;
      auto moved =
          kept.insert_or_assign(path, CycleFileMemo::Kept{std::move(keptText), std::move(*one.entries), false, ownKey})
              .first;
      parts.push_back(&moved->second.entries);
    } else {
      parts.push_back(&*one.entries);
      // Files taken over free each text once read.
      if (takeFrom != nullptr) takeFrom->takeText(part.file);
    }
  }
  size_t total = 0;
  for (const auto* entries : parts) total += entries->size();
  snap.transactions.reserve(total);
  if (memo != nullptr) {
    for (const auto* entries : parts)
      snap.transactions.insert(snap.transactions.end(), entries->begin(), entries->end());
    memo->byPath_ = std::move(kept);
  } else {
    for (ParsedCycleFile& one : parsed) {
      snap.transactions.insert(snap.transactions.end(), std::make_move_iterator(one.entries->begin()),
                               std::make_move_iterator(one.entries->end()));
    }
  }

  if (Status rest = readOtherFiles(files, snap, failedPath); !rest.ok()) return rest.error();
  return snap;
}

VaultFilesReader::VaultFilesReader(VaultFiles fixedFiles, std::string* failedPath)
    : fixed_(std::move(fixedFiles)), failedPath_(failedPath) {
  if (Status config = readConfigFile(fixed_, snap_, failedPath_); !config.ok()) failure_ = config.error();
}

std::vector<Transaction>* VaultFilesReader::addCycleFile(const std::string& path, std::string_view text) {
  if (failure_ || !isCycleFilePath(path)) return nullptr;
  Result<std::vector<Transaction>> entries = readCycleFile(path, text, failedPath_);
  if (!entries.ok()) {
    failure_ = entries.error();
    return nullptr;
  }
  last_ = std::move(*entries);
  return &last_;
}

Result<VaultSnapshot> VaultFilesReader::finish() {
  if (failure_) return *failure_;
  if (Status rest = readOtherFiles(fixed_, snap_, failedPath_); !rest.ok()) return rest.error();
  return std::move(snap_);
}

Result<VaultSnapshot> fromVaultFiles(const VaultFiles& files, std::string* failedPath, CycleFileMemo* memo) {
  return CycleFileMemoAccess::readFiles(files, nullptr, failedPath, memo);
}

Result<VaultSnapshot> fromVaultFiles(VaultFiles&& files, std::string* failedPath, CycleFileMemo* memo) {
  return CycleFileMemoAccess::readFiles(files, &files, failedPath, memo);
}

Result<VaultSnapshot> fromVaultFiles(VaultFiles&& files, const std::unordered_set<std::string>& unchanged,
                                     std::string* failedPath, CycleFileMemo& memo, Utf8Text utf8) {
  return CycleFileMemoAccess::readFiles(files, &files, failedPath, &memo, &unchanged, utf8);
}

}  // namespace orvane
