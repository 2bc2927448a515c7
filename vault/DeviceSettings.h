// What this device keeps in the device settings store: its identifier, the key of the vault the
// device cache mirrors, and the data an older version of the program kept there.
#pragma once

#include <optional>
#include <string>

#include "ledger/LedgerData.h"
#include "platform/SettingsStore.h"

namespace orvane {

inline constexpr const char* kDeviceIdKey = "qz-device-id";
inline constexpr const char* kCacheKeyKey = "orvane-cache-key";
inline constexpr const char* kLegacyTransactionsKey = "qz.transactions.v1";
inline constexpr const char* kLegacyConfigKey = "qz.config.v1";
inline constexpr const char* kLegacyImportedKey = "qz.imported.v1";

// This device's identifier: the value of "qz-device-id", or, when it is absent or empty, a new
// identifier that is stored there (a failed store still gives the new identifier for this run).
std::string deviceIdFrom(SettingsStore& settings);

// The ledger an older version kept under the legacy keys, once: nullopt when there is no
// settings store, when "qz.transactions.v1" is absent or empty, when any of the texts is not
// JSON or when the entries are not a JSON array. The legacy keys are left as they are.
std::optional<LedgerData> readLegacyData(SettingsStore* settings);

}  // namespace orvane
