// The folder chooser of the desktop host: GTK's native file chooser in folder mode.
#pragma once

#include <functional>

#include "platform/FolderPicker.h"

typedef struct _GtkWindow GtkWindow;

namespace orvane {

class GtkFolderPicker final : public FolderPicker {
 public:
  // `parent` returns the window the chooser belongs to (may return null); asked at each pick.
  explicit GtkFolderPicker(std::function<GtkWindow*()> parent = {});

  // Main thread. Shows a modal chooser (choose a folder, single choice, "Choisir" / "Annuler")
  // and calls `done` from the main loop with the folder's absolute path, or nullopt on cancel.
  void pickFolder(const std::string& title, std::function<void(std::optional<std::string>)> done) override;

 private:
  std::function<GtkWindow*()> parent_;
};

}  // namespace orvane
