// The history (tab "historique"): every visible entry of the ledger, sorted by date or by size of
// amount, searchable, deleted in two presses, and the ledger's exports (CSV of the visible
// entries, JSON backup of the whole ledger) and import (restore of a JSON backup).
//
// The list can hold 100 000 entries, so the view carries only the rows of a window the page asks
// for ("historique.show_rows"), with the number of rows in all; the sorted orders and the search
// texts are computed once per change of the entries.
//
// Intents (each answers null unless said otherwise):
//  - "historique.sort" {key}: "date" or "montant"; the active key flips its direction, the other
//    becomes the key with direction "desc";
//  - "historique.search" {query}: shows the entries whose description, sub-category, category,
//    date or amount text hold every word of the query (letter case and accents aside);
//  - "historique.show_rows" {offset, count}: the window of rows the view carries;
//  - "historique.delete" {id}: arms the row, or removes its entry when it is already armed;
//  - "historique.disarm" {id}: the armed button lost focus: disarms that row;
//  - "historique.export_csv" / "historique.export_json" → {path}: the file handed to the user's
//    downloads ("transactions-<today>.csv", "tarnix-<today>.json"); a notice says where;
//  - "historique.import": opens the file chooser (JSON backups); a picked file asks for
//    confirmation in the view (`confirmImport`);
//  - "historique.import_confirm" / "historique.import_cancel": answer that question; confirming
//    reads the file (UTF-8 JSON only) and replaces the ledger with it.
// Notices ("Données restaurées.", "Import impossible : …", where a file was saved) clear after
// 2200 ms.
//
// Thread rules: loop thread only (the store's loop; files are read and written on its workers).
// Everything given must outlive the model.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/LedgerStore.h"
#include "platform/Downloads.h"
#include "platform/FilePicker.h"
#include "ui/CommandTable.h"
#include "ui/ViewHub.h"
#include "vault/VaultBinding.h"

namespace orvane {

enum class SortKey { Date, Montant };

// The search texts of the listed entries one after another in one buffer, each ended by a NUL, so
// that a word is looked for through all of them at once.
class SearchTexts {
 public:
  size_t size() const { return ends_.size(); }
  void clear();
  void reserve(size_t entries, size_t bytes);
  void append(std::string_view text);
  // Replaces the texts of the entries [at, at + count) by `texts`.
  void replace(size_t at, size_t count, const std::vector<std::string>& texts);
  // Clears holds[i] for every entry i whose text lacks `word` (not empty).
  void keepHolding(std::string_view word, std::vector<char>& holds) const;

 private:
  std::string text_;
  std::vector<std::uint32_t> ends_;  // where each entry's text ends (at its NUL)
};

// The list's order before the direction: a before b when a is smaller by the key (|montant| or
// date), then by date, then by id. "desc" is the reverse.
bool historyBefore(const Transaction& a, const Transaction& b, SortKey key);

class HistoryModel final : public ScreenModel {
 public:
  static constexpr std::chrono::milliseconds kNoticeTime{2200};
  static constexpr std::chrono::milliseconds kSearchPrepareDelay{250};
  static constexpr int kDefaultRows = 60;
  static constexpr int kMaxRows = 150;

  HistoryModel(LedgerStore& store, VaultBinding& binding, Downloads& downloads, FilePicker& picker);
  ~HistoryModel() override;
  HistoryModel(const HistoryModel&) = delete;
  HistoryModel& operator=(const HistoryModel&) = delete;

  void install(CommandTable& table);

  Json view() const override;
  void opened() override;
  void closed() override;

  Status sort(const std::string& key);
  void search(const std::string& query);
  void showRows(long long offset, long long count);
  void pressDelete(const std::string& id);
  void disarm(const std::string& id);
  void exportFile(bool json, Reply reply);
  void startImport();
  void confirmImport(std::function<void()> done = {});
  void cancelImport();

  const std::string& notice() const { return notice_; }

 private:
  // `failed`: the notice reports a failure (shown in the negative colour).
  void setNotice(std::string text, bool failed = false);
  void stopNotice();
  void stopSearchTimer();
  // The visible entries' indices in ascending order of the current key, filtered by the query.
  const std::vector<std::uint32_t>& shownAscending() const;
  const std::vector<std::uint32_t>& ascending(SortKey key) const;
  // Brings the caches to the store's new entries: patched when a few entries came or went, made
  // again otherwise.
  void entriesChanged();
  void dropCaches();
  void prepareSearch();

  LedgerStore& store_;
  VaultBinding& binding_;
  Downloads& downloads_;
  FilePicker& picker_;
  int observer_;

  SortKey key_ = SortKey::Date;
  bool descending_ = true;
  std::string armed_;
  std::string notice_;
  bool noticeFailed_ = false;
  std::string query_;
  long long offset_ = 0;
  long long count_ = kDefaultRows;
  std::optional<std::string> pendingImport_;
  bool importing_ = false;
  EventLoop::TimerId noticeTimer_ = 0;
  EventLoop::TimerId searchTimer_ = 0;
  // Bumped at each opening: work started before (a chooser, a read) does not touch the new state.
  std::uint64_t session_ = 0;

  // Caches over store_.visibleTransactions(), patched or dropped when the entries change
  // (entriesChanged); `cachedEntries_` is the list they were made for.
  static constexpr size_t kPatchLimit = 64;
  std::vector<Transaction> cachedEntries_;
  mutable std::vector<std::uint32_t> byDate_, byMontant_;
  mutable SearchTexts searchText_;
  mutable std::vector<std::uint32_t> filtered_;
  mutable bool filteredValid_ = false;
  bool shown_ = false;
  bool searchPreparing_ = false;
  std::uint64_t searchGeneration_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvane
