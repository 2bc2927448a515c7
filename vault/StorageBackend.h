// What the sync engine needs of a place that stores a vault's files.
//
// Thread rule: every operation blocks and is called on a worker thread, never on the loop thread.
// One backend may be used by one operation at a time (syncs of one vault run one at a time); within
// it, only a backend whose readsAtOnce() is true may be asked several reads at once.
//
// Failure contract: a failure of the disk, the network or the authorisation is an error carrying
// the message the user should read, never an absent file, a false `exists` or an empty listing:
// the engine creates vaults, removes files and decides what to write on the strength of what
// `exists`, `list` and `read` answer.
//
// Paths are relative to the vault folder with "/" between parts ("meta.json",
// "cycles/2025-02.json"); texts are whole UTF-8 file contents.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Result.h"
#include "vault/VaultFiles.h"

namespace orvane {

class StorageBackend {
 public:
  virtual ~StorageBackend() = default;

  // Whether a file exists at the path.
  virtual Result<bool> exists(const std::string& path) = 0;
  // The whole text of the file; nullopt when there is no such file.
  virtual Result<std::optional<std::string>> read(const std::string& path) = 0;
  // Creates or replaces the file with exactly that text, creating missing folders on the way.
  virtual Status write(const std::string& path, const std::string& text) = 0;
  // Names (not paths) of the files, not folders, directly inside the folder; empty when the
  // folder does not exist.
  virtual Result<std::vector<std::string>> list(const std::string& folder) = 0;
  // Deletes the file; nothing happens when there is no such file.
  virtual Status remove(const std::string& path) = 0;
  // Writes each (path, text) as `write` does. A backend may send them together and in any order;
  // a failure fails the whole call, and any of the files may then be written or not.
  virtual Status writeEach(const std::vector<const VaultFiles::Entry*>& files) {
    for (const VaultFiles::Entry* file : files) {
      if (Status s = write(file->first, file->second); !s.ok()) return s;
    }
    return Status::success();
  }
  // Whether `read` and `readStamped` may run on several threads at once (the engine then spreads
  // a read of many files over threads).
  virtual bool readsAtOnce() const { return false; }
  // Whether every text `read` and `readStamped` give is well-formed UTF-8 (the backend checks each
  // and mends what is not): the engine then does not check it again.
  virtual bool readsCheckedUtf8() const { return false; }
  // Optional one-call read of every file directly in the vault folder and in "cycles". Backends
  // that read file by file fast return false from hasReadAllFlat() and are never asked.
  virtual bool hasReadAllFlat() const { return false; }
  virtual Result<VaultFiles> readAllFlat() { return Error(ErrorKind::Failed, "readAllFlat unsupported"); }
  // Optional cheap look at what the vault holds now, without reading any text: the checksum of
  // every file directly in the vault folder and in "cycles" (path -> checksum; an empty checksum
  // where the place gives none), and the checksum of a text as the place computes it. The engine
  // uses it after a write to see whether another device wrote over a file meanwhile. Backends
  // without such a listing return false from hasChecksums() and are never asked.
  virtual bool hasChecksums() const { return false; }
  virtual Result<std::map<std::string, std::string>> listChecksums() {
    return Error(ErrorKind::Failed, "listChecksums unsupported");
  }
  virtual std::string checksumOf(std::string_view /*text*/) const { return {}; }
  // Optional stamps: a short text that differs whenever the file's text may differ from the one
  // it had when the stamp was taken, whoever wrote it (this device, another program or device).
  // The engine reads again only the files whose stamp changed since it read them. The empty
  // stamp vouches for nothing (no such file, or a change too recent to tell from a later one);
  // backends without stamps return false from hasStamps() and are never asked.
  virtual bool hasStamps() const { return false; }
  // The stamp of the file as it is now.
  virtual Result<std::string> stampOf(const std::string& /*path*/) { return std::string(); }
  // The name of every file `list` gives for the folder, with its stamp now: by default `list`, then
  // stampOf for each; a backend may take them in one look.
  virtual Result<std::vector<std::pair<std::string, std::string>>> listStamped(const std::string& folder) {
    Result<std::vector<std::string>> names = list(folder);
    if (!names.ok()) return names.error();
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(names->size());
    for (std::string& name : *names) {
      Result<std::string> stamp = stampOf(folder + "/" + name);
      if (!stamp.ok()) return stamp.error();
      out.emplace_back(std::move(name), std::move(*stamp));
    }
    return out;
  }
  // Reads as `read` does and gives the stamp that the text read carries.
  virtual Result<std::optional<std::string>> readStamped(const std::string& path, std::string& stamp) {
    stamp.clear();
    return read(path);
  }
};

}  // namespace orvane
