/*
 * Opens an address with the desktop's default handler asynchronously. `done` is boxed on the heap
 * until the launch callback reports success or a failure message.
 */
#include "host/GioBrowserOpener.h"

#include <gio/gio.h>

#include <memory>

namespace orvane {

namespace {
void onLaunched(GObject*, GAsyncResult* result, gpointer data) {
  // Takes back ownership of the box from open(), so it is deleted on both paths.
  std::unique_ptr<std::function<void(Status)>> done(static_cast<std::function<void(Status)>*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    (*done)(Status::success());
    return;
  }
  // The message is copied before the GError is freed.
  std::string message = std::string("Impossible d’ouvrir l’adresse : ") + error->message;
  g_error_free(error);
  (*done)(Error(ErrorKind::Failed, std::move(message)));
}
}  // namespace

void GioBrowserOpener::open(const std::string& url, std::function<void(Status)> done) {
  auto* box = new std::function<void(Status)>(std::move(done));
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, onLaunched, box);
}

}  // namespace orvane
