// Shows a native file chooser of GTK and hands its answer back once.
#pragma once

#include <functional>
#include <optional>
#include <string>

typedef struct _GtkFileChooserNative GtkFileChooserNative;

namespace orvane {

// Main thread. Shows `dialog` modally and takes it over: when the user answers, `done` runs from
// the main loop with the chosen path, or nullopt on cancel, and the dialog is released.
void runNativeChooser(GtkFileChooserNative* dialog, std::function<void(std::optional<std::string>)> done);

}  // namespace orvane
