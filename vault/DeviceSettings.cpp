/*
 * Reads this device's identifier, and the ledger an older version kept, from the device settings
 * store.
 */
#include "vault/DeviceSettings.h"

#include "common/JsonText.h"
#include "ledger/Time.h"

namespace orvane {

std::string deviceIdFrom(SettingsStore& settings) {
  if (auto id = settings.get(kDeviceIdKey); id && !id->empty()) return *id;
  // The result of storing the id is ignored: this run still uses the new id, and a run after a
  // failed store makes another one.
  std::string id = newId();
  (void)settings.set(kDeviceIdKey, id);
  return id;
}

std::optional<LedgerData> readLegacyData(SettingsStore* settings) {
  if (settings == nullptr) return std::nullopt;
  const std::optional<std::string> entries = settings->get(kLegacyTransactionsKey);
  if (!entries || entries->empty()) return std::nullopt;
  Result<Json> list = parseJson(*entries);
  if (!list.ok() || !list->is_array()) return std::nullopt;
  LedgerData data;
  // Entries are kept as fromJson makes them, with no repair.
  for (const Json& e : *list) data.transactions.push_back(Transaction::fromJson(e));
  if (auto config = settings->get(kLegacyConfigKey); config && !config->empty()) {
    Result<Json> value = parseJson(*config);
    if (!value.ok()) return std::nullopt;
    data.config = LedgerConfig::fromJson(*value);
  }
  // A config text that is not JSON drops the whole legacy ledger. A hashes value that is JSON but
  // not an array is ignored, and so is any member that is not a text.
  if (auto hashes = settings->get(kLegacyImportedKey); hashes && !hashes->empty()) {
    Result<Json> value = parseJson(*hashes);
    if (!value.ok()) return std::nullopt;
    if (value->is_array()) {
      for (const Json& h : *value) {
        if (h.is_string()) data.importedHashes.push_back(h.get<std::string>());
      }
    }
  }
  return data;
}

}  // namespace orvane
