// Entry point of the desktop program. It takes no arguments of its own; the exceptions are the
// window tests' switches: "--automation", and with it "--automation-google=<address>", and the
// start-up benchmark's "--report-startup" (the moments of the start, printed once the frame is painted).
#include <string_view>

#include "host/Host.h"
#include "host/StartupMoments.h"
#include "platform/ProcessMemory.h"

int main(int argc, char** argv) {
  orvane::useOneAllocatorArena();
  orvane::HostOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    constexpr std::string_view kGoogle = "--automation-google=";
    if (arg == "--automation") options.automation = true;
    if (arg.starts_with(kGoogle)) options.automationGoogle = arg.substr(kGoogle.size());
    if (arg == "--report-startup") options.reportStartup = true;
  }
  if (options.reportStartup) orvane::startup::enable();
  orvane::startup::note("host:main");
  return orvane::runHost(options);
}
