// The host's chooser of a file to open (a JSON backup to import, a bank statement to check).
//
// Thread rule: loop thread only; `done` runs later on the loop thread, exactly once.
// Contract: shows a chooser for one existing file, limited to `filter`, with `title` as its window
// title, and hands back the chosen file's absolute path, or nullopt when the user cancelled or the
// chooser could not be shown. A cancel is not a failure. Reading the file is the caller's job.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct FileFilter {
  std::string name;                     // shown in the chooser, e.g. "Relevés CSV"
  std::vector<std::string> patterns;    // e.g. "*.csv"
  std::vector<std::string> mediaTypes;  // e.g. "text/csv"
};

class FilePicker {
 public:
  virtual ~FilePicker() = default;
  virtual void pickFile(const std::string& title, const FileFilter& filter,
                        std::function<void(std::optional<std::string>)> done) = 0;
};

}  // namespace orvane
