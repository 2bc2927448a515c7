/*
 * Shows GTK's native chooser for one existing local file, with an optional filter, and hands the
 * dialog and `done` to runNativeChooser.
 */
#include "host/GtkFilePicker.h"

#include <gtk/gtk.h>

#include "host/NativeChooser.h"

namespace orvane {

GtkFilePicker::GtkFilePicker(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

void GtkFilePicker::pickFile(const std::string& title, const FileFilter& filter,
                             std::function<void(std::optional<std::string>)> done) {
  // Asked at each pick, so the chooser belongs to whatever window is current then.
  GtkWindow* parent = parent_ ? parent_() : nullptr;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, "Ouvrir", "Annuler");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  // Only local files can be chosen, so the result is a filesystem path.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  // The filter is added only when it has a pattern or media type. With neither, every file is
  // shown.
  if (!filter.patterns.empty() || !filter.mediaTypes.empty()) {
    GtkFileFilter* only = gtk_file_filter_new();  // owned by the chooser once added
    gtk_file_filter_set_name(only, filter.name.c_str());
    for (const auto& pattern : filter.patterns) gtk_file_filter_add_pattern(only, pattern.c_str());
    for (const auto& type : filter.mediaTypes) gtk_file_filter_add_mime_type(only, type.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), only);
  }
  runNativeChooser(dialog, std::move(done));
}

}  // namespace orvane
