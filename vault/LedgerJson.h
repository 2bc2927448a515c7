// The whole-ledger JSON file: a LedgerData written as the vault's JSON text, one object with the
// members "version" (1), "transactions" (tombstones included), "config" and "importedHashes".
// It is the JSON export and import of the History screen and the device cache's stored value.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "common/Result.h"
#include "ledger/LedgerData.h"

namespace orvane {

std::string ledgerJsonText(const LedgerData& data);

// About the size of the entries written as a list at nesting depth `depth` (one line each, and
// a margin), measured on a sample of them, so that a text of thousands of entries is allocated
// once instead of grown by doubling.
size_t entriesTextSize(const std::vector<Transaction>& entries, int depth);

// Reads a whole-ledger JSON file. Fails with the JSON reader's message, or with
// "Format JSON invalide : « transactions » manquant." when the value is not an object whose
// `transactions` is an array. `version` defaults to 1, `config` to the default targets (a config
// without `cibles` gets an empty map), `importedHashes` to none. Entries are taken as they stand.
Result<LedgerData> parseLedgerJson(std::string_view text);

// Makes entries that come from outside (an imported file, older data) safe for the vault: an
// entry without an `id` text gets a new id, one without a `cycle` text gets the cycle of its
// date, and one without `updatedAt` (missing or empty) gets `now`. Returns how many entries
// changed.
int repairIncomingEntries(std::vector<Transaction>& entries, const std::string& now);

}  // namespace orvane
