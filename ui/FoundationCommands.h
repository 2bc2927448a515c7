// The commands every build of the host answers: what the application is, opening a URL in the
// system's default handler, and the page's word that its first frame is painted.
#pragma once

#include <functional>
#include <string_view>

#include "platform/BrowserOpener.h"
#include "ui/CommandTable.h"

namespace orvane {

// Adds to `table`:
//  - "app_info" {} → {"name", "version", "identifier"} of the compiled configuration;
//  - "open_url" {url} → null once the default handler was started. Only "mailto:", "tel:",
//    "http://" and "https://" URLs are opened; any other URL is refused without reaching `opener`;
//  - "frame_painted" {at, steps?} → null: the page's first frame (the chooser or the vault's frame)
//    is painted, `at` being that moment in milliseconds since the epoch, `steps` the page's own
//    moments of its start ({name: ms since the epoch}, for the start-up benchmark). Handed to
//    `framePainted` when there is one (the program starts its vault's sync then, and reports the
//    moment to the start-up benchmark), and otherwise dropped.
// `opener` must outlive `table`.
void installFoundationCommands(CommandTable& table, BrowserOpener& opener,
                               std::function<void(double at, const Json& steps)> framePainted = {});

// Whether the URL opener may open `url` (the scheme prefixes above, exactly as written).
bool isOpenableUrl(std::string_view url);

}  // namespace orvane
