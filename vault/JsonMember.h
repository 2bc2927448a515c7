// Reading one member of a JSON record as text.
#pragma once

#include <string>

#include "common/Json.h"

namespace orvane {

// The member's value when the record is an object holding it as a text; the empty text otherwise.
inline std::string textMember(const Json& record, const char* key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace orvane
