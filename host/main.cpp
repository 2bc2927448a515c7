// Entry point of the desktop program. It takes no arguments of its own; the one exception is the
// test-only "--automation" switch of the window tests.
#include <string_view>

#include "host/Host.h"

int main(int argc, char** argv) {
  orvane::HostOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }
  return orvane::runHost(options);
}
