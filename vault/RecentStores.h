// The recent vaults list: StoreRef records, most recent first, under the key "list" of the object
// store "bindings" of the device database. One entry per vault (storeRefKey), no length limit.
// BLOCKING: worker threads.
#pragma once

#include <optional>
#include <vector>

#include "common/Result.h"
#include "platform/DeviceDatabase.h"
#include "vault/StoreRef.h"

namespace orvane {

// No value, or a value that is not a list, gives the empty list; a database that cannot be
// opened or read fails the call.
Result<std::vector<StoreRef>> listRecentStores(DeviceDatabase& database);
// Puts `ref` at the head; a later entry for the same vault goes.
Status addRecentStore(DeviceDatabase& database, const StoreRef& ref);
// The head of the list; nullopt when it is empty.
Result<std::optional<StoreRef>> mostRecentStore(DeviceDatabase& database);

}  // namespace orvane
