/*
 * Shows GTK's native chooser in folder mode and hands it to runNativeChooser with `done`.
 */
#include "host/GtkFolderPicker.h"

#include <gtk/gtk.h>

#include "host/NativeChooser.h"

namespace orvane {

GtkFolderPicker::GtkFolderPicker(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

void GtkFolderPicker::pickFolder(const std::string& title, std::function<void(std::optional<std::string>)> done) {
  GtkWindow* parent = parent_ ? parent_() : nullptr;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Choisir", "Annuler");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  // Lets the user create a new folder from within the dialog.
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
  runNativeChooser(dialog, std::move(done));
}

}  // namespace orvane
