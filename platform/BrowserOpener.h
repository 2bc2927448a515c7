// Seam to the system's default handler of a URL (the web browser for http and https, the mail
// program for mailto:...).
#pragma once

#include <functional>
#include <string>

#include "common/Result.h"

namespace orvane {

class BrowserOpener {
 public:
  virtual ~BrowserOpener() = default;

  // Hands `url` to the system's default handler for its scheme and returns without waiting for
  // that handler to finish. `done` is called exactly once, on the main thread, possibly before
  // open() returns: success once the handler was started, or an Error (kind Failed, a French
  // message ending with the system's reason) when no handler could be started. The opener does
  // not judge the URL: callers decide beforehand which URLs may be opened.
  virtual void open(const std::string& url, std::function<void(Status)> done) = 0;
};

}  // namespace orvane
