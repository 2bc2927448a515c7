#include "host/GtkFolderPicker.h"

#include <gtk/gtk.h>

namespace orvane {

namespace {

struct Pick {
  std::function<void(std::optional<std::string>)> done;
};

void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pick = static_cast<Pick*>(data);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = chosen;
      g_free(chosen);
    }
  }
  auto done = std::move(pick->done);
  delete pick;
  g_object_unref(dialog);
  if (done) done(std::move(path));
}

}  // namespace

GtkFolderPicker::GtkFolderPicker(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

void GtkFolderPicker::pickFolder(const std::string& title, std::function<void(std::optional<std::string>)> done) {
  GtkWindow* parent = parent_ ? parent_() : nullptr;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Choisir", "Annuler");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), new Pick{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace orvane
