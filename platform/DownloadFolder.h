// The user's download folder: the XDG download folder, else ~/Downloads. Any thread.
#pragma once

#include <string>

namespace orvane {

std::string downloadFolder();

}  // namespace orvane
