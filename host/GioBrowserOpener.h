// BrowserOpener over GIO: the desktop's default handler of the URL's scheme.
#pragma once

#include "platform/BrowserOpener.h"

namespace orvane {

class GioBrowserOpener final : public BrowserOpener {
 public:
  // Launches asynchronously (g_app_info_launch_default_for_uri_async); `done` runs on the main
  // loop. Call on the main thread.
  void open(const std::string& url, std::function<void(Status)> done) override;
};

}  // namespace orvane
