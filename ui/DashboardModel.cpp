#include "ui/DashboardModel.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "common/JsonMember.h"
#include "ledger/BudgetFigures.h"
#include "ledger/Categories.h"
#include "ledger/Cycle.h"
#include "ledger/Money.h"
#include "ledger/Time.h"
#include "ui/ScreenText.h"

namespace orvane {

namespace {

const char* tone(bool positive) { return positive ? "positive" : "negative"; }

Json figure(std::string text, std::string_view colour) { return Json{{"text", std::move(text)}, {"tone", colour}}; }

// A share of a bar's width, limited to 0 … 100 per cent.
double barShare(double percent) {
  if (!(percent > 0)) return 0;
  return std::min(percent, 100.0);
}

}  // namespace

std::string_view savingsRateColour(double rate) {
  if (rate >= 0.2) return "positive";
  if (rate >= 0) return "cat-envie";
  return "negative";
}

std::string movementCount(int count) { return std::to_string(count) + " mouvement" + (count > 1 ? "s" : ""); }

DashboardModel::DashboardModel(LedgerStore& store) : store_(store) {
  observer_ = store_.observe([this](StoreField field) {
    if (field != StoreField::Transactions && field != StoreField::Config) return;
    built_.reset();
    changed();
  });
}

DashboardModel::~DashboardModel() { store_.unobserve(observer_); }

void DashboardModel::opened() {
  if (!choice_.empty()) built_.reset();
  choice_.clear();
  changed();
}

void DashboardModel::chooseCycle(const std::string& cycle) {
  if (cycle != choice_) built_.reset();
  choice_ = cycle;
  changed();
}

Json DashboardModel::view() const {
  // Built once per change: the tab opened again on the same ledger costs a copy.
  std::string today = cycleLabel(todayDate(store_.clock()));
  if (!built_ || builtToday_ != today) {
    built_ = build(today);
    builtToday_ = std::move(today);
  }
  return *built_;
}

Json DashboardModel::build(const std::string& today) const {
  // One pass over the entries: where each cycle's entries are, and one entry per cycle in the
  // order the cycles first appear (what listCycles needs to give the whole ledger's list).
  const auto& visible = store_.visibleTransactions();
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> byCycle;
  std::vector<Transaction> firstOfEach;
  for (std::uint32_t i = 0; i < visible.size(); ++i) {
    auto [at, fresh] = byCycle.try_emplace(visible[i].cycle());
    if (fresh) firstOfEach.push_back(visible[i]);
    at->second.push_back(i);
  }
  const std::vector<std::string> cycles = listCycles(firstOfEach);
  const std::string shown = effectiveCycle(choice_, cycles, today);
  // The shown cycle's entries in their order: its figures and latest entries come from them alone.
  std::vector<Transaction> ofCycle;
  if (const auto found = byCycle.find(shown); found != byCycle.end()) {
    ofCycle.reserve(found->second.size());
    for (const std::uint32_t i : found->second) ofCycle.push_back(visible[i]);
  }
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
  if (f.nbTransactions == 0) return out;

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
  rows.push_back(Json{
      {"label", "Épargne utilisée"}, {"value", "\u2212" + formatEuros(f.utilisationEpargne)}, {"tone", "negative"}});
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
    reply(Json());
  });
}

}  // namespace orvane
