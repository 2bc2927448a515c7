// The figures of one budget cycle, as the dashboard shows them. Pure functions over the visible
// entries (tombstones already left out by the caller) and the targets.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Json.h"
#include "ledger/LedgerConfig.h"
#include "ledger/Transaction.h"

namespace orvane {

struct BudgetRow {
  std::string panier;
  double reel = 0;      // besoin, envie or dev; net savings for "Épargne"
  double reelPct = 0;   // round(reel / base × 100), base = revenus or 1 when revenus is exactly 0
  double ciblePct = 0;  // the target percentage, 0 when the category has none
  double cibleEur = 0;  // ciblePct / 100 × revenus
  double ecart = 0;     // reel − cibleEur
  bool bon = false;     // on target: ecart ≥ 0 for "Épargne", ecart ≤ 0 for the others

  Json toJson() const;  // members in the order above
};

struct CycleFigures {
  std::string cycle;
  double revenus = 0;
  double besoin = 0;
  double envie = 0;
  double dev = 0;
  double depenses = 0;
  double impots = 0;
  double epargneBrute = 0;
  double utilisationEpargne = 0;
  double epargneNette = 0;
  double capacite = 0;
  double tauxEpargne = 0;  // a fraction, not a percentage
  double solde = 0;
  std::vector<BudgetRow> budget;  // one row per budgeted category, in their order
  int nbTransactions = 0;

  Json toJson() const;  // members in the order above
};

CycleFigures cycleFigures(std::span<const Transaction> transactions, std::string_view cycle,
                          const LedgerConfig& config);
// Distinct non-empty cycle labels, newest first; equal keys keep their first-occurrence order.
std::vector<std::string> listCycles(std::span<const Transaction> transactions);
// year × 100 + month number (0 for an unknown month word); NaN when the year part is no number.
double cycleOrderKey(std::string_view label);
// The cycle the dashboard shows: the user's choice, else today's cycle when listed, else the
// newest listed, else today's cycle.
std::string effectiveCycle(std::string_view choice, const std::vector<std::string>& cycles,
                           std::string_view todayCycle);
// Up to five entries of the cycle, by date then id, both descending.
std::vector<Transaction> recentCycleTransactions(std::span<const Transaction> transactions, std::string_view cycle);
// Math.round: to the nearest integer, exact halves towards positive infinity.
double roundHalfUp(double value);

}  // namespace orvane
