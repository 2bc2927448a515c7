// Test-only: drags a file onto a point of the X screen as a file manager does. A small window of
// its own offers the file's URI (text/uri-list); the pointer, moved and pressed through XTEST,
// drags it from that window to the point and lets go there. Ends 0 once the drop was taken.
//   x_drag_file <path> <x> <y>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kSourceX = 1600;  // the source window, away from the tested window
constexpr int kSourceY = 900;
constexpr int kSourceSize = 60;
constexpr int kSteps = 12;

struct Drag {
  std::string uri;
  int toX = 0;
  int toY = 0;
  Display* display = nullptr;  // a connection of its own for XTEST
  int step = 0;
  int status = 1;       // 0 once the drop was taken
  bool failed = false;  // GTK said the drop was not taken
};

void pointerTo(Drag& drag, int x, int y) {
  XTestFakeMotionEvent(drag.display, -1, x, y, CurrentTime);
  XFlush(drag.display);
}

// One step every 40 ms: onto the source, press, move to the point in steps, linger, let go.
gboolean nextStep(gpointer data) {
  auto& drag = *static_cast<Drag*>(data);
  const int centreX = kSourceX + kSourceSize / 2;
  const int centreY = kSourceY + kSourceSize / 2;
  const int step = drag.step++;
  if (step == 0) {
    pointerTo(drag, centreX, centreY);
  } else if (step == 1) {
    XTestFakeButtonEvent(drag.display, 1, True, CurrentTime);
    XFlush(drag.display);
  } else if (step < 2 + kSteps) {
    const int done = step - 1;
    pointerTo(drag, centreX + (drag.toX - centreX) * done / kSteps, centreY + (drag.toY - centreY) * done / kSteps);
  } else if (step < 2 + kSteps + 8) {
    pointerTo(drag, drag.toX + (step % 2), drag.toY);  // small moves over the target
  } else {
    XTestFakeButtonEvent(drag.display, 1, False, CurrentTime);
    XFlush(drag.display);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void onDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer user) {
  auto& drag = *static_cast<Drag*>(user);
  gchar* uris[] = {drag.uri.data(), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

void onDragEnd(GtkWidget*, GdkDragContext* context, gpointer user) {
  auto& drag = *static_cast<Drag*>(user);
  if (!drag.failed && gdk_drag_drop_succeeded(context)) drag.status = 0;
  gtk_main_quit();
}

gboolean onDragFailed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer user) {
  static_cast<Drag*>(user)->failed = true;
  std::fprintf(stderr, "x_drag_file: the drop was not taken (result %d)\n", static_cast<int>(result));
  return FALSE;
}

gboolean onMapped(GtkWidget*, GdkEvent*, gpointer data) {
  g_timeout_add(40, nextStep, data);
  return FALSE;
}

gboolean giveUp(gpointer) {
  std::fprintf(stderr, "x_drag_file: no drop within 15 s\n");
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: x_drag_file <path> <x> <y>\n");
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "x_drag_file: no X display\n");
    return 1;
  }
  Drag drag;
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  if (uri == nullptr) {
    std::fprintf(stderr, "x_drag_file: not an absolute path: %s\n", argv[1]);
    return 2;
  }
  drag.uri = uri;
  g_free(uri);
  drag.toX = std::atoi(argv[2]);
  drag.toY = std::atoi(argv[3]);
  drag.display = XOpenDisplay(nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  if (drag.display == nullptr || !XTestQueryExtension(drag.display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "x_drag_file: the X server has no XTEST extension\n");
    return 1;
  }

  GtkWidget* source = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_default_size(GTK_WINDOW(source), kSourceSize, kSourceSize);
  gtk_window_move(GTK_WINDOW(source), kSourceX, kSourceY);
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(source);
  g_signal_connect(source, "drag-data-get", G_CALLBACK(onDataGet), &drag);
  g_signal_connect(source, "drag-end", G_CALLBACK(onDragEnd), &drag);
  g_signal_connect(source, "drag-failed", G_CALLBACK(onDragFailed), &drag);
  g_signal_connect(source, "map-event", G_CALLBACK(onMapped), &drag);
  gtk_widget_add_events(source, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  gtk_widget_show_all(source);
  g_timeout_add(15000, giveUp, nullptr);
  gtk_main();
  XCloseDisplay(drag.display);
  return drag.status;
}
