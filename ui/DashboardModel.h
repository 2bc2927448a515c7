// The dashboard (tab "dashboard"): one budget cycle at a time, its figures, its budget rows
// against their targets, its savings movements and its five latest entries, all recomputed from
// the store's visible entries and targets at every change.
//
// Intent: "dashboard.choose_cycle" {cycle}: a cycle label, or "" for the automatic choice (today's
// cycle when it has entries, else the newest cycle with entries). The choice lives while the tab
// is shown; each opening starts automatic.
//
// Thread rules: loop thread only. The store must outlive the model.
#pragma once

#include <optional>
#include <string>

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

  void chooseCycle(const std::string& cycle);

 private:
  Json build(const std::string& today) const;

  LedgerStore& store_;
  int observer_;
  std::string choice_;
  // The last view built and the cycle of the day it was built on; dropped when the entries, the
  // targets or the choice change.
  mutable std::optional<Json> built_;
  mutable std::string builtToday_;
};

}  // namespace orvane
