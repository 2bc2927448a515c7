/*
 * Works out one cycle's budget figures from the ledger's transactions and orders the cycle labels.
 * cycleFigures sums a cycle's signed amounts per category, turns spending into positive sizes and
 * builds one row per budgeted category against the configured targets. listCycles, cycleOrderKey
 * and effectiveCycle choose and order the cycles, and recentCycleTransactions picks a cycle's
 * newest entries.
 */
#include "ledger/BudgetFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "ledger/Categories.h"
#include "ledger/Cycle.h"

namespace orvane {

// Rounds halves upward, also below zero: 2.5 gives 3, and -2.5 gives -2 (floor -3, remainder 0.5).
// Infinities and NaN come back unchanged.
double roundHalfUp(double value) {
  if (!std::isfinite(value)) return value;
  const double down = std::floor(value);
  return value - down >= 0.5 ? down + 1 : down;
}

Json BudgetRow::toJson() const {
  Json out = Json::object();
  out["panier"] = panier;
  out["reel"] = reel;
  out["reelPct"] = reelPct;
  out["ciblePct"] = ciblePct;
  out["cibleEur"] = cibleEur;
  out["ecart"] = ecart;
  out["bon"] = bon;
  return out;
}

Json CycleFigures::toJson() const {
  Json out = Json::object();
  out["cycle"] = cycle;
  out["revenus"] = revenus;
  out["besoin"] = besoin;
  out["envie"] = envie;
  out["dev"] = dev;
  out["depenses"] = depenses;
  out["impots"] = impots;
  out["epargneBrute"] = epargneBrute;
  out["utilisationEpargne"] = utilisationEpargne;
  out["epargneNette"] = epargneNette;
  out["capacite"] = capacite;
  out["tauxEpargne"] = tauxEpargne;
  out["solde"] = solde;
  Json rows = Json::array();
  for (const auto& row : budget) rows.push_back(row.toJson());
  out["budget"] = std::move(rows);
  out["nbTransactions"] = nbTransactions;
  return out;
}

CycleFigures cycleFigures(std::span<const Transaction> transactions, std::string_view cycle,
                          const LedgerConfig& config) {
  // Every transaction of the cycle counts towards solde and nbTransactions, even one whose
  // category is none of those summed below.
  double revenus = 0, besoin = 0, envie = 0, dev = 0, impots = 0, epargne = 0, utilisation = 0, solde = 0;
  int count = 0;
  for (const Transaction& t : transactions) {
    if (t.cycle() != cycle) continue;
    const double m = t.montant();
    const std::string_view p = t.panier();
    ++count;
    solde += m;
    if (p == kRevenus) {
      revenus += m;
    } else if (p == kBesoin) {
      besoin += m;
    } else if (p == kEnvie) {
      envie += m;
    } else if (p == kDeveloppement) {
      dev += m;
    } else if (p == kImpots) {
      impots += m;
    } else if (p == kEpargne) {
      epargne += m;
    } else if (p == kHorsBudget && t.sousCategorie() == kUtilisationEpargne) {
      utilisation += m;
    }
  }
  CycleFigures f;
  f.cycle = std::string(cycle);
  f.revenus = revenus;
  // Spending sums keep their sign while adding and are made positive here; revenus stays signed.
  f.besoin = std::fabs(besoin);
  f.envie = std::fabs(envie);
  f.dev = std::fabs(dev);
  f.depenses = f.besoin + f.envie + f.dev;
  f.impots = std::fabs(impots);
  f.epargneBrute = std::fabs(epargne);
  f.utilisationEpargne = std::fabs(utilisation);
  f.epargneNette = f.epargneBrute - f.utilisationEpargne;
  f.capacite = f.revenus - f.depenses;
  // With revenus zero or below, the rate is 0 rather than a division by zero.
  f.tauxEpargne = f.revenus > 0 ? f.epargneNette / f.revenus : 0;
  f.solde = solde;
  f.nbTransactions = count;

  // Percentages divide by 1 when revenus is 0, so 300 spent gives a reelPct of 30000 instead of
  // infinity.
  const double base = f.revenus == 0 ? 1 : f.revenus;
  // Actual amounts are matched by position with BUDGETED_CATEGORIES, and the fourth is net
  // savings.
  const double reels[] = {f.besoin, f.envie, f.dev, f.epargneNette};
  for (size_t i = 0; i < BUDGETED_CATEGORIES.size(); ++i) {
    BudgetRow row;
    row.panier = std::string(BUDGETED_CATEGORIES[i]);
    row.reel = reels[i];
    row.reelPct = roundHalfUp(row.reel / base * 100);
    row.ciblePct = config.cible(row.panier).value_or(0);
    row.cibleEur = row.ciblePct / 100 * f.revenus;
    row.ecart = row.reel - row.cibleEur;
    // Example: revenus 2000, a reel of 800 and a target of 50 give reelPct 40, cibleEur 1000 and
    // ecart -200. A row is good when it stays at or under its target, except kEpargne, which is
    // good at or over it.
    row.bon = BUDGETED_CATEGORIES[i] == kEpargne ? row.ecart >= 0 : row.ecart <= 0;
    f.budget.push_back(std::move(row));
  }
  return f;
}

namespace {

bool isJsWhitespace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// JavaScript's Number() of a decimal text (what a cycle label's year part can be).
double jsNumberOf(std::string_view text) {
  while (!text.empty() && isJsWhitespace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && isJsWhitespace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return 0;
  std::string_view body = text;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body == "Infinity") return negative ? -INFINITY : INFINITY;
  // A decimal literal: digits, an optional fraction, an optional exponent; nothing else.
  size_t i = 0, digits = 0;
  while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  }
  // At least one digit must appear before or after the point: ".5" and "5." pass, while "." and
  // "e3" give NaN.
  if (digits == 0) return std::numeric_limits<double>::quiet_NaN();
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    const size_t expStart = j;
    while (j < body.size() && std::isdigit(static_cast<unsigned char>(body[j]))) ++j;
    // An exponent marker needs digits after it, so "1e" and "1e+" give NaN.
    if (j == expStart) return std::numeric_limits<double>::quiet_NaN();
    i = j;
  }
  if (i != body.size()) return std::numeric_limits<double>::quiet_NaN();
  // Once the text is validated, the trimmed text, sign included, is parsed: "-12.5e1" gives -125.
  return std::strtod(std::string(text).c_str(), nullptr);
}

}  // namespace

// The key is year × 100 + month. The month is the 1-based position of the label's second word in
// kFrenchMonths, or 0 when that word is missing or unknown. So "2024 X", with X the third entry,
// gives 202403, and "2024" alone gives 202400.
double cycleOrderKey(std::string_view label) {
  const size_t space = label.find(' ');
  const std::string_view yearPart = label.substr(0, space);
  std::string_view monthPart;
  if (space != std::string_view::npos) {
    monthPart = label.substr(space + 1);
    monthPart = monthPart.substr(0, monthPart.find(' '));
  }
  int month = 0;
  for (size_t i = 0; i < kFrenchMonths.size(); ++i) {
    if (kFrenchMonths[i] == monthPart) month = static_cast<int>(i) + 1;
  }
  return jsNumberOf(yearPart) * 100 + month;
}

std::vector<std::string> listCycles(std::span<const Transaction> transactions) {
  struct Entry {
    double key;
    std::string_view label;
  };
  std::vector<Entry> entries;
  std::unordered_set<std::string_view> seen;
  for (const Transaction& t : transactions) {
    const std::string_view c = t.cycle();
    // Empty labels and repeats are dropped, so each cycle appears once, in the order it is first
    // met.
    if (c.empty() || !seen.insert(c).second) continue;
    entries.push_back({cycleOrderKey(c), c});
  }
  // Newest first; a label whose year is no number sorts after every other one.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const bool aNan = std::isnan(a.key), bNan = std::isnan(b.key);
    // NaN keys lose against every number and tie among themselves, so the stable sort keeps them
    // in the order first met; equal keys keep that order too.
    if (aNan || bNan) return !aNan && bNan;
    return a.key > b.key;
  });
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.emplace_back(e.label);
  return out;
}

std::string effectiveCycle(std::string_view choice, const std::vector<std::string>& cycles,
                           std::string_view todayCycle) {
  // A non-empty choice wins even when no transaction has that cycle. Otherwise today's cycle is
  // used if it is listed, then the newest listed cycle, and with no cycles at all today's cycle.
  if (!choice.empty()) return std::string(choice);
  if (std::find(cycles.begin(), cycles.end(), todayCycle) != cycles.end()) return std::string(todayCycle);
  if (!cycles.empty()) return cycles.front();
  return std::string(todayCycle);
}

std::vector<Transaction> recentCycleTransactions(std::span<const Transaction> transactions, std::string_view cycle) {
  std::vector<const Transaction*> matching;
  for (const Transaction& t : transactions) {
    if (t.cycle() == cycle) matching.push_back(&t);
  }
  // Newest date first, then the higher id first for the same date. The stable sort keeps input
  // order when both are equal, and at most five copies are returned.
  auto newer = [](const Transaction* a, const Transaction* b) {
    if (a->date() != b->date()) return a->date() > b->date();
    return a->id() > b->id();
  };
  std::stable_sort(matching.begin(), matching.end(), newer);
  const size_t n = std::min<size_t>(5, matching.size());
  std::vector<Transaction> out;
  for (size_t i = 0; i < n; ++i) out.push_back(*matching[i]);
  return out;
}

}  // namespace orvane
