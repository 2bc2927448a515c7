// Reading one member of a JSON record (a stored record, or a bridge command's arguments) as text.
#pragma once

#include <string>
#include <string_view>

#include "common/Json.h"

namespace orvane {

// The member's value when `record` is an object holding it as a text; `fallback` otherwise (a
// missing member, a member of another type, or a record that is no object).
inline std::string textMember(const Json& record, std::string_view key, std::string_view fallback = {}) {
  // Through the object and the text themselves, not the value's iterator: the same reads, which the
  // compiler's null-dereference warning can follow.
  if (const auto* object = record.get_ptr<const Json::object_t*>()) {
    auto it = object->find(key);
    if (it != object->end()) {
      if (const auto* text = it->second.get_ptr<const std::string*>()) return *text;
    }
  }
  return std::string(fallback);
}

}  // namespace orvane
