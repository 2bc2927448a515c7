// The commands every build of the host answers: what the application is, and opening a URL in
// the system's default handler.
#pragma once

#include <string_view>

#include "platform/BrowserOpener.h"
#include "ui/CommandTable.h"

namespace orvane {

// Adds to `table`:
//  - "app_info" {} → {"name", "version", "identifier"} of the compiled configuration;
//  - "open_url" {url} → null once the default handler was started. Only "mailto:", "tel:",
//    "http://" and "https://" URLs are opened; any other URL is refused without reaching `opener`.
// `opener` must outlive `table`.
void installFoundationCommands(CommandTable& table, BrowserOpener& opener);

// Whether the URL opener may open `url` (the scheme prefixes above, exactly as written).
bool isOpenableUrl(std::string_view url);

}  // namespace orvane
