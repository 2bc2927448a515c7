// A vault kept in a folder of the local file system.
//
// Thread rule: blocking calls on a worker thread (see StorageBackend.h). Holds nothing but the
// folder's path; every call goes to the file system.
//
// Files are replaced atomically: the text goes to a temporary file in the same folder, which is
// flushed to disk and renamed over the old file, then the folder itself is flushed. A crash or a
// power cut in the middle of a write leaves the old file or the new one, never a torn one.
// Temporary files are named ".orvane-tmp-<random>"; `list` never gives them, and a write of the
// marker ".orvane" (which every vault write begins with) removes those that a crash left behind
// in the vault folder and in "cycles" more than a minute ago.
//
// Failures (permission refused, disk full, a folder where a file is expected) are errors of kind
// Io whose message names the path; a missing file or folder is no failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vault/StorageBackend.h"

namespace orvane {

class LocalFolderBackend final : public StorageBackend {
 public:
  // `root`: the absolute path of the vault folder, as the folder picker gave it.
  explicit LocalFolderBackend(std::string root);

  const std::string& root() const { return root_; }

  Result<bool> exists(const std::string& path) override;
  // The file's whole content as UTF-8: a leading byte-order mark is dropped, bytes that are not
  // UTF-8 become U+FFFD; an existing empty file gives the empty text.
  Result<std::optional<std::string>> read(const std::string& path) override;
  // Stamps from the file's status: device, inode, size, modification and change times to the
  // nanosecond. A file changed within the last two seconds gets none.
  bool hasStamps() const override { return true; }
  Result<std::string> stampOf(const std::string& path) override;
  // One pass over the folder, each file's status taken relative to it.
  Result<std::vector<std::pair<std::string, std::string>>> listStamped(const std::string& folder) override;
  Result<std::optional<std::string>> readStamped(const std::string& path, std::string& stamp) override;
  // Reads only open, look at and read files, and the test clock is called from any thread.
  bool readsAtOnce() const override { return true; }
  bool readsCheckedUtf8() const override { return true; }
  Status write(const std::string& path, const std::string& text) override;
  Result<std::vector<std::string>> list(const std::string& folder) override;
  Status remove(const std::string& path) override;

  // `root` joined with a vault-relative path: the separator is "\" when the root holds one, else
  // "/"; one trailing separator of the root is dropped; every "/" of the path becomes the separator.
  static std::string join(const std::string& root, const std::string& relative);
  // A joined path without its last separator and what follows it.
  static std::string parentOf(const std::string& joined);
  // Whether a file name is one of this backend's temporary files.
  static bool isTemporaryName(std::string_view name);

  // Test seam: called by each write with the vault-relative path once the first half of the text
  // is in the temporary file (the second half, the flush and the rename still to come). The crash
  // test kills the process there.
  void setMidWriteHook(std::function<void(const std::string& path)> hook) { midWriteHook_ = std::move(hook); }
  // Test seam: the present time (nanoseconds since 1970) against which stamps judge a change too
  // recent; a test moves it on to read files as settled.
  void setClockForTest(std::function<std::int64_t()> clock) { clockForTest_ = std::move(clock); }

 private:
  void sweepTemporaryFiles(const std::string& folder);
  Result<std::optional<std::string>> readFile(const std::string& path, std::string* stamp);
  std::int64_t nowNs() const;

  std::string root_;
  std::function<void(const std::string& path)> midWriteHook_;
  std::function<std::int64_t()> clockForTest_;
};

}  // namespace orvane
