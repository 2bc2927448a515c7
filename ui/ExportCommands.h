// Files handed to the user and backups taken back: the whole ledger as a JSON backup, the visible
// entries as CSV, and the import of a backup's text.
#pragma once

#include "ledger/LedgerStore.h"
#include "platform/Downloads.h"
#include "platform/EventLoop.h"
#include "ui/CommandTable.h"
#include "vault/VaultBinding.h"

namespace orvane {

// Adds to `table` (every argument must outlive it; answers come on the loop thread):
//  - "ledger_export_json" {} → {path}: the backup "tarnix-<today>.json" written by `downloads`;
//  - "transactions_export_csv" {} → {path}: the visible entries, "transactions-<today>.csv";
//  - "ledger_import_json" {text} → null once the backup replaced the ledger; text that is not a
//    backup is refused with a French message and changes nothing.
// The files are written on a worker; the page never names a path.
void installExportCommands(CommandTable& table, LedgerStore& store, VaultBinding& binding, Downloads& downloads);

// The backup's file name for `today` ("YYYY-MM-DD"). The "tarnix-" prefix is fixed by existing
// backups and by what users look for in their download folder: it must not change.
std::string backupFileName(const std::string& today);
// The CSV export's file name for `today`.
std::string csvExportFileName(const std::string& today);

}  // namespace orvane
