// The JSON value type used across the program. Objects keep the order of their members, because
// the vault's text writes the members of a record in the order the record holds them.
#pragma once

#include <nlohmann/json.hpp>

namespace orvane {

using Json = nlohmann::ordered_json;

}  // namespace orvane
