// Reading one member of a JSON record (a stored record, or a bridge command's arguments) as text.
#pragma once

#include <string>
#include <string_view>

#include "common/Json.h"

namespace orvane {

// The member's value when `record` is an object holding it as a text; `fallback` otherwise (a
// missing member, a member of another type, or a record that is no object).
inline std::string textMember(const Json& record, std::string_view key, std::string_view fallback = {}) {
  if (record.is_object()) {
    auto it = record.find(key);
    if (it != record.end() && it->is_string()) return it->get<std::string>();
  }
  return std::string(fallback);
}

}  // namespace orvane
