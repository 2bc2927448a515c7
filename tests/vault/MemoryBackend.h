// An in-memory storage backend, and a wrapper that fails at a chosen operation; for tests.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "vault/StorageBackend.h"

namespace orvane::test {

class MemoryBackend : public StorageBackend {
 public:
  Result<bool> exists(const std::string& path) override {
    std::lock_guard lock(mutex_);
    if (files_.contains(path)) return true;
    for (const auto& [p, t] : files_) {
      if (p.starts_with(path + "/")) return true;
    }
    return false;
  }
  Result<std::optional<std::string>> read(const std::string& path) override {
    std::lock_guard lock(mutex_);
    if (unreadable.contains(path)) return Error(ErrorKind::Io, "Lecture impossible de " + path);
    ++reads;
    if (path.starts_with("cycles/")) ++cycleReads;
    auto it = files_.find(path);
    if (it == files_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  Status write(const std::string& path, const std::string& text) override {
    std::lock_guard lock(mutex_);
    files_[path] = text;
    generation_[path] = ++writes;
    written.push_back(path);
    return Status::success();
  }
  // With `stamps` set, each file's stamp is the number of the write that made it: exact, so no
  // change is ever too recent to see.
  // With `fresh` as well, every stamp is empty: each change is too recent to vouch for.
  bool stamps = false;
  bool fresh = false;
  bool hasStamps() const override { return stamps; }
  // With `atOnce` set, the engine may read on several threads at once (every call takes a lock).
  bool atOnce = false;
  bool readsAtOnce() const override { return atOnce; }
  // Paths whose reads fail; set before the backend is shared.
  std::set<std::string> unreadable;
  Result<std::string> stampOf(const std::string& path) override {
    std::lock_guard lock(mutex_);
    auto it = generation_.find(path);
    return it == generation_.end() || fresh ? std::string() : std::to_string(it->second);
  }
  Result<std::optional<std::string>> readStamped(const std::string& path, std::string& stamp) override {
    Result<std::string> now = stampOf(path);
    stamp = *now;
    return read(path);
  }
  Result<std::vector<std::string>> list(const std::string& folder) override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    const std::string prefix = folder + "/";
    for (const auto& [p, t] : files_) {
      if (p.starts_with(prefix) && p.find('/', prefix.size()) == std::string::npos)
        names.push_back(p.substr(prefix.size()));
    }
    return names;
  }
  Status remove(const std::string& path) override {
    std::lock_guard lock(mutex_);
    files_.erase(path);
    generation_.erase(path);
    removed.push_back(path);
    return Status::success();
  }

  std::map<std::string, std::string> files() const {
    std::lock_guard lock(mutex_);
    return files_;
  }
  int writes = 0;
  int reads = 0;
  int cycleReads = 0;                // reads of files in "cycles"
  std::vector<std::string> written;  // paths, in the order written
  std::vector<std::string> removed;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> generation_;
};

// Passes every call to `inner`, except that the operation numbered `failAt` (counting from 1,
// every kind together) and every later one fail with an Io error; `hook` runs before each call.
class FaultyBackend : public StorageBackend {
 public:
  explicit FaultyBackend(StorageBackend& inner) : inner_(inner) {}
  int failAt = 0;  // 0: never fail
  int calls = 0;
  std::function<void()> hook;

  Result<bool> exists(const std::string& path) override {
    if (auto e = step()) return *e;
    return inner_.exists(path);
  }
  Result<std::optional<std::string>> read(const std::string& path) override {
    if (auto e = step()) return *e;
    return inner_.read(path);
  }
  Status write(const std::string& path, const std::string& text) override {
    if (auto e = step()) return *e;
    return inner_.write(path, text);
  }
  Result<std::vector<std::string>> list(const std::string& folder) override {
    if (auto e = step()) return *e;
    return inner_.list(folder);
  }
  Status remove(const std::string& path) override {
    if (auto e = step()) return *e;
    return inner_.remove(path);
  }

 private:
  std::optional<Error> step() {
    if (hook) hook();
    ++calls;
    if (failAt > 0 && calls >= failAt) return Error(ErrorKind::Io, "disque en panne");
    return std::nullopt;
  }
  StorageBackend& inner_;
};

}  // namespace orvane::test
