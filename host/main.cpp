// Entry point of the desktop program. It takes no arguments of its own; the exceptions are the
// window tests' switches: "--automation", and with it "--automation-google=<address>", and the
// start-up benchmark's "--report-startup".
#include <string_view>

#include "host/Host.h"

int main(int argc, char** argv) {
  orvane::HostOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    constexpr std::string_view kGoogle = "--automation-google=";
    if (arg == "--automation") options.automation = true;
    if (arg.starts_with(kGoogle)) options.automationGoogle = arg.substr(kGoogle.size());
    if (arg == "--report-startup") options.reportStartup = true;
  }
  return orvane::runHost(options);
}
