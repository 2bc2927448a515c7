// The file chooser of the desktop host: GTK's native chooser of one existing file.
#pragma once

#include <functional>

#include "platform/FilePicker.h"

typedef struct _GtkWindow GtkWindow;

namespace orvane {

class GtkFilePicker final : public FilePicker {
 public:
  // `parent` returns the window the chooser belongs to (may return null); asked at each pick.
  explicit GtkFilePicker(std::function<GtkWindow*()> parent = {});

  // Main thread. Shows a modal chooser of one file ("Ouvrir" / "Annuler") limited to the filter's
  // patterns and media types, and calls `done` from the main loop with the file's absolute path,
  // or nullopt on cancel.
  void pickFile(const std::string& title, const FileFilter& filter,
                std::function<void(std::optional<std::string>)> done) override;

 private:
  std::function<GtkWindow*()> parent_;
};

}  // namespace orvane
