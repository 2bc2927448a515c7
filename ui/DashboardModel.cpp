/*
 * Builds the dashboard's JSON view for one cycle and caches it until the store's entries or Config
 * change, or the chosen cycle or the day's cycle changes. The visible entries are grouped by cycle
 * in a CycleIndex. updateIndex patches it for small changes at the head or a few removals, and
 * rebuilds it otherwise. cycles() turns the index into the cycle list, effectiveCycle picks the
 * shown cycle, and cycleFigures supplies the numbers that build formats. While the screen is open,
 * a timer re-checks the day's cycle once per kDayCheck.
 */
#include "ui/DashboardModel.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/JsonMember.h"
#include "ledger/BudgetFigures.h"
#include "ledger/Categories.h"
#include "ledger/Cycle.h"
#include "ledger/Money.h"
#include "ledger/Time.h"
#include "ui/ListChange.h"
#include "ui/ScreenText.h"

namespace orvane {

namespace {

const char* tone(bool positive) { return positive ? "positive" : "negative"; }

Json figure(std::string text, std::string_view colour) { return Json{{"text", std::move(text)}, {"tone", colour}}; }

// A share of a bar's width, limited to 0 … 100 per cent.
double barShare(double percent) {
  // Written as !(percent > 0) so that NaN, zero and negative values all give 0. For example, 130
  // gives 100 and 45.5 stays 45.5.
  if (!(percent > 0)) return 0;
  return std::min(percent, 100.0);
}

}  // namespace

std::string_view savingsRateColour(double rate) {
  // The thresholds use the unrounded fraction: 0.199 is shown as 20% but is still coloured
  // "cat-envie".
  if (rate >= 0.2) return "positive";
  if (rate >= 0) return "cat-envie";
  return "negative";
}

// 0 gives "0 mouvement", 1 gives "1 mouvement" and 3 gives "3 mouvements".
std::string movementCount(int count) { return std::to_string(count) + " mouvement" + (count > 1 ? "s" : ""); }

DashboardModel::DashboardModel(LedgerStore& store) : store_(store) {
  // Only entry and Config changes matter. An entry change also marks the index stale so the next
  // build patches or rebuilds it; a Config change keeps the index and only drops the cached view.
  observer_ = store_.observe([this](StoreField field) {
    if (field != StoreField::Transactions && field != StoreField::Config) return;
    if (field == StoreField::Transactions) indexStale_ = true;
    built_.reset();
    changed();
  });
}

DashboardModel::~DashboardModel() {
  store_.unobserve(observer_);
  if (dayTimer_ != 0) store_.loop().cancelTimer(dayTimer_);
}

void DashboardModel::opened() {
  // The cache is dropped only when a manual choice was in force; opening with the automatic choice
  // already set keeps the cached view.
  if (!choice_.empty()) built_.reset();
  choice_.clear();
  watchDay();
  changed();
}

void DashboardModel::closed() {
  if (dayTimer_ != 0) store_.loop().cancelTimer(dayTimer_);
  dayTimer_ = 0;
}

void DashboardModel::watchDay() {
  if (dayTimer_ != 0) store_.loop().cancelTimer(dayTimer_);
  // The callback clears dayTimer_ first because this timer has already fired, so watchDay does not
  // cancel it. watchDay then arms the next check, so checks repeat until closed() or the
  // destructor cancels them.
  dayTimer_ = store_.loop().startTimer(kDayCheck, [this] {
    dayTimer_ = 0;
    // Notifying is enough: view() sees builtToday_ differ from today's cycle and rebuilds.
    if (built_ && cycleLabel(todayDate(store_.clock())) != builtToday_) changed();
    watchDay();
  });
}

void DashboardModel::chooseCycle(const std::string& cycle) {
  // Choosing the same cycle again keeps the cached view but still notifies.
  if (cycle != choice_) built_.reset();
  choice_ = cycle;
  changed();
}

Json DashboardModel::view() const {
  // Built once per change: the tab opened again on the same ledger costs a copy.
  std::string today = cycleLabel(todayDate(store_.clock()));
  // The day's cycle is part of the cache key, so a view built under another day's cycle is rebuilt
  // even without any store change.
  if (!built_ || builtToday_ != today) {
    built_ = build(today);
    builtToday_ = std::move(today);
  }
  return *built_;
}

void DashboardModel::makeIndex(const std::vector<Transaction>& now) const {
  // A fresh struct also resets orderKnown to true. order records each cycle when its first entry
  // is met: entries of cycles A, B, A give the order A, B.
  index_ = CycleIndex{};
  index_.entries = now;
  for (const Transaction& t : now) {
    auto [at, fresh] = index_.byCycle.try_emplace(std::string(t.cycle()));
    if (fresh) index_.order.push_back(at->first);
    at->second.push_back(t);
  }
  index_.valid = true;
}

bool DashboardModel::patchIndex(const std::vector<Transaction>& now) const {
  const std::vector<Transaction>& before = index_.entries;
  // The entries before[head, head+removed) left the list and now[0, added) joined it.
  const auto [head, tail, removed, added] = listChange(before, now);
  // Added entries are placed only at the head, where the store's add puts them.
  if (removed + added > kPatchLimit || (added > 0 && head > 0)) return false;

  // A cycle that gains an entry at the head of the list now appears first. It is inserted at the
  // front of order, or rotated there from its old place: order B, A, C with a new A entry becomes
  // A, B, C.
  const auto moveFirst = [this](const std::string& cycle) {
    auto& order = index_.order;
    const auto at = std::find(order.begin(), order.end(), cycle);
    if (at == order.end()) {
      order.insert(order.begin(), cycle);
    } else {
      std::rotate(order.begin(), at, at + 1);
    }
  };
  for (size_t j = head; j < head + removed; ++j) {
    const std::string cycle(before[j].cycle());
    const auto group = index_.byCycle.find(cycle);
    // A removed entry whose cycle group or record is not in the index means the index does not
    // match the old list. Returning false makes updateIndex rebuild from scratch.
    if (group == index_.byCycle.end()) return false;
    auto& entries = group->second;
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&](const Transaction& t) { return t.sharesRecordWith(before[j]); });
    if (at == entries.end()) return false;
    // Removing a cycle's first entry while others remain can move where that cycle first appears
    // in the list. order is then no longer trusted, and cycles() decides whether that matters.
    if (at == entries.begin() && entries.size() > 1) index_.orderKnown = false;
    entries.erase(at);
    if (entries.empty()) {
      index_.byCycle.erase(group);
      std::erase(index_.order, cycle);
    }
  }
  // Additions are walked from last to first and each is inserted at the front. This keeps them in
  // list order within their cycle and leaves the cycle of now[0] first in order.
  for (size_t j = added; j-- > 0;) {
    const std::string cycle(now[j].cycle());
    auto& entries = index_.byCycle[cycle];
    entries.insert(entries.begin(), now[j]);
    moveFirst(cycle);
  }
  index_.entries = now;
  return true;
}

void DashboardModel::updateIndex() const {
  if (!indexStale_ && index_.valid) return;
  const auto& now = store_.visibleTransactions();
  // The first call always rebuilds because the index is not valid yet; a refused patch also falls
  // back to a rebuild.
  if (!index_.valid || !patchIndex(now)) makeIndex(now);
  indexStale_ = false;
}

std::vector<std::string> DashboardModel::cycles() const {
  // One entry per cycle, in the order the cycles first appear: what listCycles needs to give the
  // whole list's cycles. That order only breaks ties between labels of one sort key; when it is
  // no longer known and such ties exist, the index is made again.
  const auto firstOfEach = [this] {
    std::vector<Transaction> out;
    out.reserve(index_.order.size());
    for (const auto& c : index_.order) out.push_back(index_.byCycle.at(c).front());
    return out;
  };
  // When the order is unknown, it only matters where it breaks ties. If two labels share a sort
  // key, or more than one label has no numeric key, the index is rebuilt to restore the true
  // first-appearance order. Empty labels are skipped.
  if (!index_.orderKnown) {
    std::vector<double> keys;
    int unnumbered = 0;  // labels whose year is no number: they sort together, after the others
    for (const auto& c : index_.order) {
      if (c.empty()) continue;
      const double key = cycleOrderKey(c);
      if (std::isnan(key)) {
        ++unnumbered;
      } else {
        keys.push_back(key);
      }
    }
    std::sort(keys.begin(), keys.end());
    if (unnumbered > 1 || std::adjacent_find(keys.begin(), keys.end()) != keys.end()) {
      makeIndex(store_.visibleTransactions());
    }
  }
  return listCycles(firstOfEach());
}

Json DashboardModel::build(const std::string& today) const {
  updateIndex();
  const std::vector<std::string> cycles = this->cycles();
  const std::string shown = effectiveCycle(choice_, cycles, today);
  // The shown cycle's entries in their order: its figures and latest entries come from them alone.
  static const std::vector<Transaction> kNone;
  const auto found = index_.byCycle.find(shown);
  const std::vector<Transaction>& ofCycle = found != index_.byCycle.end() ? found->second : kNone;
  const CycleFigures f = cycleFigures(ofCycle, shown, store_.config());

  Json options = Json::array();
  options.push_back(Json{{"value", ""}, {"label", capitaliseWords(shown) + " (auto)"}});
  for (const auto& c : cycles) options.push_back(Json{{"value", c}, {"label", capitaliseWords(c)}});

  Json out{
      {"header", capitaliseWords("Cycle " + shown + " · " + movementCount(f.nbTransactions))},
      {"choice", choice_},
      {"options", std::move(options)},
      {"empty", f.nbTransactions == 0},
  };
  // The view of an empty cycle carries only header, choice, options and empty.
  if (f.nbTransactions == 0) return out;

  // For example, a tauxEpargne of 0.1234 gives 12.34, which rounds to 12 and is shown as "Taux
  // d'épargne 12%".
  const long long ratePercent = static_cast<long long>(roundHalfUp(f.tauxEpargne * 100));
  out["net"] = figure(formatSignedEuros(f.epargneNette), tone(f.epargneNette >= 0));
  out["rate"] = figure("Taux d'épargne " + std::to_string(ratePercent) + "%", savingsRateColour(f.tauxEpargne));
  out["income"] = formatEuros(f.revenus);
  out["spending"] = formatEuros(f.depenses);

  Json budget = Json::array();
  for (const auto& row : f.budget) {
    budget.push_back(Json{
        {"panier", row.panier},
        {"colour", categoryColourRole(row.panier)},
        {"amounts", formatEuros(row.reel) + " / " + formatEuros(row.cibleEur)},
        {"gap", figure(formatSignedEuros(row.ecart), tone(row.bon))},
        {"fill", barShare(row.reelPct)},
        {"mark", barShare(row.ciblePct)},
    });
  }
  out["budget"] = std::move(budget);

  out["cycleTitle"] = "Cycle " + shown;
  Json rows = Json::array();
  rows.push_back(
      Json{{"label", "Capacité d'épargne"}, {"value", formatSignedEuros(f.capacite)}, {"tone", tone(f.capacite >= 0)}});
  rows.push_back(Json{{"label", "Versé en épargne"}, {"value", formatEuros(f.epargneBrute)}, {"tone", "positive"}});
  // The amount is printed unsigned, with a U+2212 minus sign put in front of it.
  rows.push_back(Json{
      {"label", "Épargne utilisée"}, {"value", "\u2212" + formatEuros(f.utilisationEpargne)}, {"tone", "negative"}});
  // The tax row appears only for a positive amount.
  if (f.impots > 0) rows.push_back(Json{{"label", "Impôts"}, {"value", formatEuros(f.impots)}, {"tone", "ink"}});
  rows.push_back(
      Json{{"label", "Variation compte"}, {"value", formatSignedEuros(f.solde)}, {"tone", tone(f.solde >= 0)}});
  out["cycleRows"] = std::move(rows);

  Json recent = Json::array();
  for (const auto& t : recentCycleTransactions(ofCycle, shown)) {
    recent.push_back(Json{
        {"id", t.id()},
        {"colour", categoryColourRole(t.panier())},
        {"description", t.description()},
        {"detail", std::string(t.sousCategorie()) + " · " + std::string(t.date())},
        {"amount", formatMoney(t.montant())},
        {"tone", t.montant() >= 0 ? "positive" : "ink"},
    });
  }
  out["recent"] = std::move(recent);
  return out;
}

void DashboardModel::install(CommandTable& table) {
  table.add("dashboard.choose_cycle", [this](const Json& args, Reply reply) {
    chooseCycle(textMember(args, "cycle"));
    // Answers null at once; chooseCycle's changed() brings the new view to the page.
    reply(Json());
  });
}

}  // namespace orvane
