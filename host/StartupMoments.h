// Moments of the program's start, printed by "--report-startup" for the start-up benchmark beside
// the page's own steps. Noting is cheap and thread-safe; nothing is kept unless enabled.
#pragma once

#include <cstdio>

#include "common/Json.h"

namespace orvane::startup {

// Keeps the moments noted from now on.
void enable();
// Notes `name` (a literal) at this moment, in milliseconds since the epoch.
void note(const char* name);
// Prints each moment noted, then each of the page's steps ({name: ms since the epoch}), as
// "step <name> at <ms>" lines.
void print(std::FILE* out, const Json& pageSteps);

}  // namespace orvane::startup
