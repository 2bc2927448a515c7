// The desktop host's run function: builds everything, opens the window "main" and runs the main
// loop until the last window closes.
#pragma once

namespace orvane {

struct HostOptions {
  // Test-only: lets a WebDriver session (WebKitWebDriver) control the web view.
  bool automation = false;
};

// Returns the process's exit status. Start-up failures print their message on standard error.
int runHost(const HostOptions& options);

}  // namespace orvane
