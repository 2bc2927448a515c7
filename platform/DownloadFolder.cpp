/*
 * Uses GLib's XDG download directory, or the home directory plus "/Downloads" when that directory
 * is null or empty.
 */
#include "platform/DownloadFolder.h"

#include <glib.h>

namespace orvane {

std::string downloadFolder() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir != nullptr && *dir != '\0') return dir;
  return std::string(g_get_home_dir()) + "/Downloads";
}

}  // namespace orvane
