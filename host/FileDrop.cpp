/*
 * Takes over GTK drag signals on a widget so that outside drags offering a URI list are handled by
 * the host, not the web view. One DropState per widget is shared by the four handlers and freed
 * with the widget. drag-motion marks the drag as ours, answers copy or refusal and sets hover.
 * drag-drop requests text/uri-list. drag-data-received takes the first local path, finishes the
 * drag and calls drop.
 */
#include "host/FileDrop.h"

#include <gtk/gtk.h>

namespace orvane {

namespace {

// `ours` is set by motion or drop and cleared when the data arrives. It decides whether leave and
// data handlers act at all.
struct DropState {
  FileDropTarget target;
  GtkTargetList* files = nullptr;  // text/uri-list
  bool ours = false;               // the drag under way is an outside file drag we handle
  bool hovering = false;
};

// Repeated motion events call target.hover only when the state changes.
void setHover(DropState* state, bool hover) {
  if (state->hovering == hover) return;
  state->hovering = hover;
  if (state->target.hover) state->target.hover(hover);
}

// An outside drag (no source widget in this process) that offers a list of URIs.
bool isFileDrag(GtkWidget* widget, DropState* state, GdkDragContext* context) {
  // A source widget in this process means the drag started inside the page.
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  return gtk_drag_dest_find_target(widget, context, state->files) != GDK_NONE;
}

gboolean onMotion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto* state = static_cast<DropState*>(data);
  state->ours = isFileDrag(widget, state, context);
  // Returning FALSE leaves the drag to the web view's own handlers.
  if (!state->ours) return FALSE;
  const bool accepted = state->target.accepts && state->target.accepts();
  // A zero action tells the source the drop would be refused while accepts() is false. Hover
  // follows the same answer.
  gdk_drag_status(context, accepted ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
  setHover(state, accepted);
  return TRUE;  // handled: the web view does not see the drag
}

void onLeave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto* state = static_cast<DropState*>(data);
  if (!state->ours) return;
  setHover(state, false);
  // Stops the emission so the web view's drag-leave handler does not run for a drag it never saw.
  g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean onDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto* state = static_cast<DropState*>(data);
  // A drop that arrives without a motion event marking it is checked here.
  if (!state->ours && !isFileDrag(widget, state, context)) return FALSE;
  state->ours = true;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void onData(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
            gpointer user) {
  auto* state = static_cast<DropState*>(user);
  if (!state->ours) return;
  // Cleared first so that a later data event from another drag is not taken as ours.
  state->ours = false;
  setHover(state, false);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::optional<std::string> path;
  if (const guchar* bytes = gtk_selection_data_get_data(data)) {
    const gint length = gtk_selection_data_get_length(data);
    if (length > 0) path = firstLocalPath(std::string(reinterpret_cast<const char*>(bytes), std::size_t(length)));
  }
  // accepts() is asked again because it may have changed since the motion. A refused drop finishes
  // as failed and drop is not called.
  const bool taken = path && state->target.accepts && state->target.accepts();
  // FALSE for delete: the drag is a copy, so the source keeps its file.
  gtk_drag_finish(context, taken, FALSE, time);
  if (taken && state->target.drop) state->target.drop(*path);
}

// Runs as the destroy notify of the widget's data key, so it frees the state when the widget goes.
void freeState(gpointer data) {
  auto* state = static_cast<DropState*>(data);
  gtk_target_list_unref(state->files);
  delete state;
}

}  // namespace

std::optional<std::string> firstLocalPath(const std::string& uriList) {
  std::size_t start = 0;
  while (start < uriList.size()) {
    std::size_t end = uriList.find('\n', start);
    if (end == std::string::npos) end = uriList.size();
    std::string uri = uriList.substr(start, end - start);
    start = end + 1;
    while (!uri.empty() && (uri.back() == '\r' || uri.back() == ' ')) uri.pop_back();
    if (uri.empty() || uri.front() == '#') continue;
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path == nullptr) continue;
    std::string out(path);
    g_free(path);
    return out;
  }
  return std::nullopt;
}

void acceptFileDrops(GtkWidget* view, FileDropTarget target) {
  auto* state = new DropState{std::move(target)};
  state->files = gtk_target_list_new(nullptr, 0);
  // The list holds the URI targets that isFileDrag() looks for in a drag's offers.
  gtk_target_list_add_uri_targets(state->files, 0);
  g_object_set_data_full(G_OBJECT(view), "orvane-file-drop", state, freeState);
  g_signal_connect(view, "drag-motion", G_CALLBACK(onMotion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(onLeave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(onDrop), state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(onData), state);
}

}  // namespace orvane
