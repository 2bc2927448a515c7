#include "host/MainWindow.h"

#include <cstdio>
#include <string>

#include "host/HostConfig.h"
#include "host/InterfaceScheme.h"

namespace orvane {

namespace {

// The view stays on the interface: its own scheme loads in place, an http or https link opens in
// the system browser, anything else (file:, data:, about:...) goes nowhere.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isInterfaceUri(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  char* scheme = uri != nullptr ? g_uri_parse_scheme(uri) : nullptr;
  if (scheme != nullptr && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0)) {
    static_cast<BrowserOpener*>(data)->open(uri, [](Status status) {
      if (!status.ok()) std::fprintf(stderr, "%s\n", status.error().message.c_str());
    });
  }
  g_free(scheme);
  return TRUE;
}

// No context menu, except the editing one (cut, copy, paste...) inside editable text.
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  return webkit_hit_test_result_context_is_editable(hit) ? FALSE : TRUE;
}

// The page (window.close()) or a WebDriver session closing its browsing context asks the view to
// close: the window goes with it, and with the last window the program ends.
void onViewClose(WebKitWebView* view, gpointer) { gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view))); }

// Ctrl+Q closes the window, as its close button does (the pending edit is kept on the way out).
gboolean onWindowKey(GtkWidget* window, GdkEventKey* event, gpointer) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers == GDK_CONTROL_MASK && (event->keyval == GDK_KEY_q || event->keyval == GDK_KEY_Q)) {
    gtk_window_close(GTK_WINDOW(window));
    return TRUE;
  }
  return FALSE;
}

// The mouse's back and forward buttons (X buttons 8 and 9) move in the view's history, as
// Alt+Left and Alt+Right do in the page: the tabs' entries live there. The view itself hands them
// to the page as plain presses the page cannot tell apart, so they stop here.
gboolean onViewButton(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->button != 8 && event->button != 9) return FALSE;
  if (event->type == GDK_BUTTON_PRESS) {
    auto* view = WEBKIT_WEB_VIEW(widget);
    if (event->button == 8 && webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
    if (event->button == 9 && webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
  }
  return TRUE;
}

constexpr const char* kThemeScriptKey = "orvane-theme-script";

// The page's background of each theme (the `bg` colour role), shown until the page paints.
const char* themeBackground(const std::string& theme) { return theme == "light" ? "#fcf9f6" : "#14100d"; }

void applyWindowColour(GtkWidget* window) {
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = std::string("window { background-color: ") + host::kWindowColour + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace

void applyWindowTheme(WebKitWebView* view, const std::string& theme) {
  const std::string name = theme == "light" ? "light" : "dark";
  GdkRGBA colour;
  gdk_rgba_parse(&colour, themeBackground(name));
  webkit_web_view_set_background_color(view, &colour);

  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (auto* old = static_cast<WebKitUserScript*>(g_object_get_data(G_OBJECT(view), kThemeScriptKey))) {
    webkit_user_content_manager_remove_script(content, old);
  }
  // The theme is one of two fixed words: nothing from outside reaches the script's text.
  const std::string source = "if (document.documentElement) document.documentElement.dataset.theme = \"" + name + "\";";
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  g_object_set_data_full(G_OBJECT(view), kThemeScriptKey, script,
                         reinterpret_cast<GDestroyNotify>(webkit_user_script_unref));
}

WebKitWebView* createMainWindow(const MainWindowParts& parts) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                                         //
                                            "web-context", parts.context,                                 //
                                            "user-content-manager", content,                              //
                                            "settings", settings,                                         //
                                            "is-controlled-by-automation", parts.controlledByAutomation,  //
                                            nullptr));
  g_object_unref(settings);
  g_object_unref(content);

  parts.bridge->attach(view, content);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), parts.browserOpener);
  g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(onViewClose), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(onViewButton), nullptr);
  g_signal_connect(view, "button-release-event", G_CALLBACK(onViewButton), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, host::kMainWindowLabel);
  gtk_window_set_role(GTK_WINDOW(window), host::kMainWindowLabel);
  gtk_window_set_title(GTK_WINDOW(window), host::kMainWindowTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), host::kInnerWidth, host::kInnerHeight);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  gtk_window_set_decorated(GTK_WINDOW(window), TRUE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_NONE);  // the window manager places it

  // The minimum inner size: the view refuses to be smaller, and the window manager is told too.
  gtk_widget_set_size_request(GTK_WIDGET(view), host::kMinInnerWidth, host::kMinInnerHeight);
  GdkGeometry hints{};
  hints.min_width = host::kMinInnerWidth;
  hints.min_height = host::kMinInnerHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);

  GdkPixbuf* icon =
      gdk_pixbuf_new_from_data(parts.iconRgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr);
  gtk_window_set_icon(GTK_WINDOW(window), icon);
  g_object_unref(icon);

  applyWindowColour(window);
  applyWindowTheme(view, parts.theme);
  g_signal_connect(window, "key-press-event", G_CALLBACK(onWindowKey), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, host::kStartUri);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return view;
}

}  // namespace orvane
