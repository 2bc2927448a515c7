// The dashboard (tab "dashboard"): one budget cycle at a time, its figures, its budget rows
// against their targets, its savings movements and its five latest entries, all recomputed from
// the store's visible entries and targets at every change.
//
// Intent: "dashboard.choose_cycle" {cycle}: a cycle label, or "" for the automatic choice (today's
// cycle when it has entries, else the newest cycle with entries). The choice lives while the tab
// is shown; each opening starts automatic.
//
// While the screen is open its view also follows the day: the day's cycle is looked at once a
// minute, so an automatic choice moves to the new cycle without waiting for a change of entries.
//
// Thread rules: loop thread only. The store must outlive the model.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ledger/LedgerStore.h"
#include "ui/CommandTable.h"
#include "ui/ViewHub.h"

namespace orvane {

// The colour role of a savings rate, from the unrounded fraction: "positive" from 0.2,
// "cat-envie" from 0 to below 0.2, "negative" below 0.
std::string_view savingsRateColour(double rate);
// "N mouvement" with a final "s" when N is greater than 1.
std::string movementCount(int count);

class DashboardModel final : public ScreenModel {
 public:
  explicit DashboardModel(LedgerStore& store);
  ~DashboardModel() override;
  DashboardModel(const DashboardModel&) = delete;
  DashboardModel& operator=(const DashboardModel&) = delete;

  void install(CommandTable& table);

  Json view() const override;
  void opened() override;
  void closed() override;

  void chooseCycle(const std::string& cycle);

 private:
  // The visible entries grouped by cycle: patched when entries were added at the head of the list
  // (the store's add) or a few were removed, made again on any other change.
  struct CycleIndex {
    std::vector<Transaction> entries;                                   // the visible list it stands for
    std::unordered_map<std::string, std::vector<Transaction>> byCycle;  // each cycle's entries, in order
    std::vector<std::string> order;  // the cycles in the order they first appear in the list
    bool orderKnown = true;          // false once a cycle lost its first entry and kept others
    bool valid = false;
  };
  static constexpr size_t kPatchLimit = 64;
  static constexpr std::chrono::minutes kDayCheck{1};

  void watchDay();

  Json build(const std::string& today) const;
  void updateIndex() const;
  bool patchIndex(const std::vector<Transaction>& now) const;
  void makeIndex(const std::vector<Transaction>& now) const;
  std::vector<std::string> cycles() const;

  LedgerStore& store_;
  int observer_;
  std::string choice_;
  mutable CycleIndex index_;
  mutable bool indexStale_ = true;
  EventLoop::TimerId dayTimer_ = 0;
  // The last view built and the cycle of the day it was built on; dropped when the entries, the
  // targets or the choice change.
  mutable std::optional<Json> built_;
  mutable std::string builtToday_;
};

}  // namespace orvane
