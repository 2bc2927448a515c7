// Commands that exist only under the window tests' switch `--automation`: the tests cannot click
// in the desktop's own dialogs, so they answer them in advance, and they ask the host to emit.
#pragma once

#include <optional>
#include <string>

#include "platform/FilePicker.h"
#include "platform/FolderPicker.h"
#include "ui/CommandTable.h"
#include "ui/EventSink.h"

namespace orvane {

// A folder chooser that answers a preset path once, then shows `inner` again.
class PresetFolderPicker final : public FolderPicker {
 public:
  explicit PresetFolderPicker(FolderPicker& inner) : inner_(inner) {}
  void pickFolder(const std::string& title, std::function<void(std::optional<std::string>)> done) override;
  // The next pick answers `path` without showing anything.
  void preset(std::string path) { preset_ = std::move(path); }  // empty: the user cancels

 private:
  FolderPicker& inner_;
  std::optional<std::string> preset_;
};

// A file chooser that answers a preset path once, then shows `inner` again.
class PresetFilePicker final : public FilePicker {
 public:
  explicit PresetFilePicker(FilePicker& inner) : inner_(inner) {}
  void pickFile(const std::string& title, const FileFilter& filter,
                std::function<void(std::optional<std::string>)> done) override;
  // The next pick answers `path` without showing anything.
  void preset(std::string path) { preset_ = std::move(path); }  // empty: the user cancels

 private:
  FilePicker& inner_;
  std::optional<std::string> preset_;
};

// Adds to `table` (arguments must outlive it):
//  - "automation_pick_folder" {path} → null; the next folder choice answers `path`;
//  - "automation_pick_file" {path} → null; the next file choice answers `path`;
//  - "automation_emit" {name, payload?} → null; the host emits that event to the page.
void installAutomationCommands(CommandTable& table, PresetFolderPicker& folders, PresetFilePicker& files,
                               EventSink& events);

}  // namespace orvane
