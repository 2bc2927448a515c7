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
//  - "frame_painted" {at} → null: the page's first frame (the chooser or the vault's frame) is
//    painted, `at` being that moment in milliseconds since the epoch. It is handed to
//    `framePainted` when there is one (the start-up benchmark's report), and otherwise dropped.
// `opener` must outlive `table`.
void installFoundationCommands(CommandTable& table, BrowserOpener& opener,
                               std::function<void(double at)> framePainted = {});

// Whether the URL opener may open `url` (the scheme prefixes above, exactly as written).
bool isOpenableUrl(std::string_view url);

}  // namespace orvane
