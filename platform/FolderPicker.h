// The host's folder chooser.
//
// Thread rule: loop thread only; `done` runs later on the loop thread, exactly once.
// Contract: shows a chooser for a folder (not a file), single choice, with `title` as its window
// title, and hands back the chosen folder's absolute path, or nullopt when the user cancelled or
// the chooser could not be shown. A cancel is not a failure.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orvane {

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  virtual void pickFolder(const std::string& title, std::function<void(std::optional<std::string>)> done) = 0;
};

}  // namespace orvane
