// The JSON value type used across the program. Objects keep the order of their members, because
// the vault's text writes the members of a record in the order the record holds them, and look
// their members up through a hashed index (common/JsonObject.h).
#pragma once

#include <nlohmann/json.hpp>

#include "common/JsonObject.h"

namespace orvane {

using Json = nlohmann::basic_json<JsonObject>;

}  // namespace orvane
