/*
 * Shows a GTK native file chooser modally. On its response, it passes the chosen file name, or
 * nullopt, to a callback held in a heap-allocated Pick.
 */
#include "host/NativeChooser.h"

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
  // The callback is moved out of the Pick before the Pick and the dialog are released, so it runs
  // after both are gone.
  auto done = std::move(pick->done);
  delete pick;
  g_object_unref(dialog);
  if (done) done(std::move(path));
}

}  // namespace

void runNativeChooser(GtkFileChooserNative* dialog, std::function<void(std::optional<std::string>)> done) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), new Pick{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace orvane
