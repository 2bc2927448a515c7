// The desktop host's run function: builds everything, opens the window "main" and runs the main
// loop until the last window closes.
#pragma once

#include <string>

namespace orvane {

struct HostOptions {
  // Test-only: lets a WebDriver session (WebKitWebDriver) control the web view.
  bool automation = false;
  // Test-only, with `automation`: the address of a stand-in for Google's service (sign-in, token
  // and Drive), and a browser that follows the sign-in page by itself. Empty: Google's own.
  std::string automationGoogle;
  // For the start-up benchmark: print "frame painted at <ms since the epoch>" on standard output
  // when the page's first frame is painted, after the moments of the start ("step <name> at <ms>").
  bool reportStartup = false;
};

// Returns the process's exit status. Start-up failures print their message on standard error.
int runHost(const HostOptions& options);

}  // namespace orvane
