/*
 * Registers the export and import commands. Both exports build their text on the loop thread and
 * pass it to one shared download helper, which writes it on a worker and replies with the saved
 * path. The import runs at once.
 */
#include "ui/ExportCommands.h"

#include "common/JsonMember.h"
#include "ledger/Time.h"
#include "ledger/TransactionsCsv.h"

namespace orvane {

std::string backupFileName(const std::string& today) { return "tarnix-" + today + ".json"; }

std::string csvExportFileName(const std::string& today) { return "transactions-" + today + ".csv"; }

// `download` holds store and downloads by reference, so both must outlive every command still
// running.
void installExportCommands(CommandTable& table, LedgerStore& store, VaultBinding& binding, Downloads& downloads) {
  // The text is taken on the loop thread (a snapshot), written on a worker.
  auto download = [&store, &downloads](std::string name, std::string mediaType, std::string text, Reply reply) {
    runBlocking<Result<std::string>>(
        store.loop(),
        [&downloads, name = std::move(name), mediaType = std::move(mediaType), text = std::move(text)] {
          return downloads.save(name, mediaType, text);
        },
        [reply = std::move(reply)](Result<std::string> path) {
          reply(path.ok() ? Result<Json>(Json{{"path", *path}}) : Result<Json>(path.error()));
        });
  };
  // exportJSON covers the whole ledger through the binding, while the CSV takes only
  // visibleTransactions.
  table.add("ledger_export_json", [&store, &binding, download](const Json&, Reply reply) {
    download(backupFileName(todayDate(store.clock())), "application/json", binding.exportJSON(), std::move(reply));
  });
  table.add("transactions_export_csv", [&store, download](const Json&, Reply reply) {
    download(csvExportFileName(todayDate(store.clock())), "text/csv;charset=utf-8",
             transactionsToCsv(store.visibleTransactions()), std::move(reply));
  });
  // The import runs synchronously on the loop thread, and any error from importJSON goes straight
  // back to the page.
  table.add("ledger_import_json", [&binding](const Json& args, Reply reply) {
    Status imported = binding.importJSON(textMember(args, "text"));
    reply(imported.ok() ? Result<Json>(Json()) : Result<Json>(imported.error()));
  });
}

}  // namespace orvane
