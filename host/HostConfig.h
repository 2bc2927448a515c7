// The host's compiled configuration: fixed at build time, never read from disk.
#pragma once

#include <cstddef>

#include "common/BuildSettings.h"

namespace orvane::host {

// The private scheme that serves the interface files; the page's origin is "orvane://app".
inline constexpr const char* kScheme = "orvane";
inline constexpr const char* kStartUri = "orvane://app/index.html";

// The one window created at start-up.
inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kMainWindowTitle = "Orvane";
inline constexpr int kInnerWidth = 1080;  // logical pixels
inline constexpr int kInnerHeight = 720;
inline constexpr int kMinInnerWidth = 420;
inline constexpr int kMinInnerHeight = 600;
inline constexpr const char* kWindowColour = "#221f1c";

// Stack of the thread that builds the compiled context.
inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

}  // namespace orvane::host
