#include "host/Host.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "host/AppServices.h"
#include "host/AutomationGoogle.h"
#include "host/Bridge.h"
#include "host/CompiledContext.h"
#include "host/FileDrop.h"
#include "host/GioBrowserOpener.h"
#include "host/HostConfig.h"
#include "host/InterfaceScheme.h"
#include "host/MainWindow.h"
#include "host/StartupMoments.h"
#include "ui/AutomationCommands.h"
#include "ui/FoundationCommands.h"

namespace orvane {

namespace {

// Exit status of a broken build, as for any other internal failure of start-up.
constexpr int kContextFailureStatus = 101;

// Runs once, on the main thread, after the window "main" exists and before the page's first
// command is answered. Services that must be ready by then (the loopback sign-in listener) start
// here; a failure stops the program.
using SetupStep = std::function<Status()>;

struct DesktopHost {
  const HostOptions& options;
  const CompiledContext& context;
  CommandTable& commands;
  BrowserOpener& browserOpener;
  SetupStep setup;
  std::string theme;  // the stored theme, read before the window is first drawn
  Bridge bridge{commands};
  WebKitWebContext* webContext = nullptr;
  WebKitWebView* mainView = nullptr;
  int exitStatus = 0;

  WebKitWebView* ensureMainWindow() {
    if (mainView == nullptr) {
      mainView = createMainWindow({webContext, context.iconRgba, &bridge, &browserOpener, options.automation, theme});
      // The program ends when its window closes.
      g_signal_connect(gtk_widget_get_toplevel(GTK_WIDGET(mainView)), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    }
    return mainView;
  }

  void fail(const std::string& message) {
    std::fprintf(stderr, "Failed to setup app: %s\n", message.c_str());
    exitStatus = 1;
  }
};

WebKitWebView* onAutomationCreateWebView(WebKitAutomationSession*, gpointer host) {
  return static_cast<DesktopHost*>(host)->ensureMainWindow();
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer host) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, build::kProductName);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateWebView), host);
}

// Opens the window and runs the setup step; on failure the program ends without its main loop.
void openWindow(DesktopHost* host) {
  if (host->ensureMainWindow() == nullptr) {
    host->fail("the window could not be created");
    return;
  }
  startup::note("host:window");
  Status setup = host->setup();
  if (!setup.ok()) host->fail(setup.error().message);
}

// Told to end (the session logs out, `kill`, Ctrl+C in a terminal): the window closes as by its
// close button, so the way out is the same and an edit not yet saved is kept.
gboolean onEndSignal(gpointer data) {
  auto* host = static_cast<DesktopHost*>(data);
  if (host->mainView != nullptr) {
    gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(host->mainView)));
  } else {
    gtk_main_quit();
  }
  return G_SOURCE_CONTINUE;
}

// The web view keeps its own data (storage, caches) under the application's XDG folders.
WebKitWebContext* newWebContext() {
  char* dataDir = g_build_filename(g_get_user_data_dir(), build::kAppId, nullptr);
  char* cacheDir = g_build_filename(g_get_user_cache_dir(), build::kAppId, nullptr);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
  g_free(dataDir);
  g_free(cacheDir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // One local page and no browsing: the smallest memory caches.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The interface is French whatever the system's language: dates and numbers in the form fields
  // are shown the French way (16/12/2026, 12,5).
  const gchar* const languages[] = {"fr-FR", nullptr};
  webkit_web_context_set_preferred_languages(context, languages);
  return context;
}

// Without a GPU (no render node), WebKit's GL compositor and GPU painting run on a software
// rasterizer that costs more time and memory than it saves for this flat page: the web process
// then paints on the CPU, without the compositor. Variables the user set are left alone. Runs
// before any other thread starts (the environment is not safe to change beside readers).
void chooseWebDrawing() {
  if (GDir* dri = g_dir_open("/dev/dri", 0, nullptr)) {
    bool renderNode = false;
    while (const char* name = g_dir_read_name(dri)) renderNode = renderNode || g_str_has_prefix(name, "renderD");
    g_dir_close(dri);
    if (renderNode) return;
  }
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

}  // namespace

int runHost(const HostOptions& options) {
  chooseWebDrawing();
  // Services of the interface, in their order: the URL opener (file access and dialogs follow).
  GioBrowserOpener browserOpener;
  CommandTable commands;
  // The page's first painted frame lets the vault's start-up sync run; the start-up benchmark
  // reads the moment from the program's output. The services exist before the window does.
  AppServices* painted = nullptr;
  installFoundationCommands(commands, browserOpener, [&options, &painted](double at, const Json& steps) {
    if (options.reportStartup) {
      startup::print(stdout, steps);
      std::printf("frame painted at %.3f\n", at);
      std::fflush(stdout);
    }
    if (painted != nullptr) painted->firstFramePainted();
  });
  // The window tests may stand in for Google's service; then their browser follows the sign-in.
  const bool fakeGoogle = options.automation && !options.automationGoogle.empty();
  FollowingBrowserOpener followingBrowser;
  AppServices services(
      commands, fakeGoogle ? static_cast<BrowserOpener&>(followingBrowser) : browserOpener,
      fakeGoogle ? automationGoogleConfig(options.automationGoogle) : DriveOperationsConfig::fromBuild());
  // The device cache loads on a worker while the rest starts.
  painted = &services;
  services.start();

  // The compiled context, built on a thread with a large stack.
  std::optional<Result<CompiledContext>> built;
  Status thread =
      runOnThreadWithStack(host::kContextThreadStackBytes, [&built] { built.emplace(buildCompiledContext()); });
  if (!thread.ok()) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", thread.error().message.c_str());
    return kContextFailureStatus;
  }
  if (!built->ok()) {
    std::fprintf(stderr, "failed to create the generated context: %s\n", built->error().message.c_str());
    return kContextFailureStatus;
  }
  const CompiledContext& context = built->value();

  // The host: toolkit, web context with the private scheme, window.
  g_set_prgname(build::kAppId);
  g_set_application_name(build::kProductName);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "error while running the application: cannot open the display\n");
    return 1;
  }
  startup::note("host:toolkit");
  DesktopHost host{options, context, commands, browserOpener, {}, {}};
  host.theme = services.screens().shell().theme();
  host.setup = [&services, &host] {
    services.screens().shell().onThemeChanged(
        [view = host.mainView](const std::string& theme) { applyWindowTheme(view, theme); });
    // A statement dropped from the file manager is read by the host from its path, as a picked one.
    StatementCheckModel& check = services.screens().statementCheck();
    acceptFileDrops(
        GTK_WIDGET(host.mainView),
        FileDropTarget{[&check] { return check.acceptsFile(); }, [&check](bool hover) { check.setDropHover(hover); },
                       [&check](const std::string& path) { check.loadFile(path); }});
    return services.setup(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(host.mainView))), host.bridge);
  };
  host.webContext = newWebContext();
  registerInterfaceScheme(host.webContext, context.files);
  startup::note("host:web context");
  if (options.automation) {
    // The window tests answer the desktop's dialogs in advance and may ask the host to emit.
    installAutomationCommands(commands, services.folderPicker(), services.filePicker(), host.bridge);
    webkit_web_context_set_automation_allowed(host.webContext, TRUE);
    g_signal_connect(host.webContext, "automation-started", G_CALLBACK(onAutomationStarted), &host);
  }

  // A plain main loop rather than a GtkApplication: the program is not single-instance and exports
  // nothing on the session bus, and registering an application there costs the start a few round
  // trips. The loop ends when the window closes.
  openWindow(&host);
  guint endSignals[] = {g_unix_signal_add(SIGTERM, onEndSignal, &host), g_unix_signal_add(SIGINT, onEndSignal, &host),
                        g_unix_signal_add(SIGHUP, onEndSignal, &host)};
  if (host.exitStatus == 0) gtk_main();
  for (const guint source : endSignals) g_source_remove(source);
  const int status = host.exitStatus;
  // An edit made less than 250 ms before the window closed is still only in memory: keep it; and
  // stop the workers before anything they use goes.
  if (!services.shutdown()) {
    // A job still runs (a Drive request, a secret-service call): what it uses must stay alive,
    // so the process ends here, the edit already in the device cache.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  g_object_unref(host.webContext);
  return status;
}

}  // namespace orvane
