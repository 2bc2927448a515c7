// Shows one of GTK's native file choosers and hands its answer back once.
#pragma once

#include <functional>
#include <optional>
#include <string>

typedef struct _GtkFileChooserNative GtkFileChooserNative;

namespace orvane {

// Makes `dialog` modal, shows it and calls `done` from the main loop with the chosen path, or
// nullopt when the user cancelled. Takes over `dialog` (unreferenced once answered).
void showNativeChooser(GtkFileChooserNative* dialog, std::function<void(std::optional<std::string>)> done);

}  // namespace orvane
