// Small text rules the screens share.
#pragma once

#include <string>
#include <string_view>

namespace orvane {

// The first letter of each word in upper case, the rest as it is: "2025 mars" gives "2025 Mars".
// Words are separated by JavaScript whitespace.
std::string capitaliseWords(std::string_view text);

}  // namespace orvane
