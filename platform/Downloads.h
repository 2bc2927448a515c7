// Handing a file to the user: the text is written into the user's download folder (the XDG
// download folder, else ~/Downloads), under the given name; when that name is taken, the first
// free name of "name (1).ext", "name (2).ext", ... is used. Existing files are never replaced.
//
// Thread rule: BLOCKING; call from a worker thread.
// Safe forms: the name comes from the page, so "/" and "\" in it become "-", a leading dot is
// dropped and an empty name becomes "téléchargement"; the file never lands outside the folder.
#pragma once

#include <string>

#include "common/Result.h"

namespace orvane {

// Returns the absolute path of the file written. `mediaType` ("text/csv;charset=utf-8",
// "application/json") is not used to pick the folder; it is kept for hosts that need it.
Result<std::string> saveDownload(const std::string& name, const std::string& mediaType, const std::string& text);
// The same into `folder` (created when missing).
Result<std::string> saveDownloadIn(const std::string& folder, const std::string& name, const std::string& text);
// The user's download folder.
std::string downloadFolder();

}  // namespace orvane
