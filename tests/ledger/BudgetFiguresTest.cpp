/*
 * Tests the budget figures computed for one cycle and the helpers that order and pick cycles. A
 * helper builds transactions from a cycle, category, amount, subcategory, date and id;
 * cycleFigures then sums the entries of the named cycle against a ledger config and yields totals
 * plus one budget row per category. Other tests cover the cycle sort key, the cycle list, the
 * default cycle choice and the recent-entries list.
 */
#include <gtest/gtest.h>

#include "ledger/BudgetFigures.h"

namespace orvane {
namespace {

Transaction entry(const std::string& cycle, const std::string& panier, double montant, const std::string& sous = "",
                  const std::string& date = "2025-03-01", const std::string& id = "") {
  Transaction t;
  // Without an explicit id, the id is the category plus the amount's text, e.g.
  // "Besoin-700.000000", so entries in these tests stay distinct.
  t.setText(Transaction::Field::Id, id.empty() ? panier + std::to_string(montant) : id);
  t.setText(Transaction::Field::Date, date);
  t.setText(Transaction::Field::Cycle, cycle);
  t.setMontant(montant);
  t.setText(Transaction::Field::Panier, panier);
  t.setText(Transaction::Field::SousCategorie, sous);
  return t;
}

// Expected values of one budget row, compared in order with CycleFigures::budget.
struct RowExpect {
  const char* panier;
  double reel, reelPct, cibleEur, ecart;
  bool bon;
};

void expectRows(const CycleFigures& f, const std::vector<RowExpect>& rows) {
  ASSERT_EQ(f.budget.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].panier);
    EXPECT_EQ(f.budget[i].panier, rows[i].panier);
    EXPECT_DOUBLE_EQ(f.budget[i].reel, rows[i].reel);
    EXPECT_DOUBLE_EQ(f.budget[i].reelPct, rows[i].reelPct);
    EXPECT_DOUBLE_EQ(f.budget[i].cibleEur, rows[i].cibleEur);
    EXPECT_DOUBLE_EQ(f.budget[i].ecart, rows[i].ecart);
    EXPECT_EQ(f.budget[i].bon, rows[i].bon);
  }
}

// Expenses are 700 + 500 + 100 = 1300, savings excluded; capacity 2000 - 1300 = 700; net savings
// 600 - 100 = 500, rate 500 / 2000 = 0.25; balance is the sum of all six entries, 200. The targets
// work out to 35, 20, 10 and 35 % of 2000. Envie's 500 is over its 400 target and not good,
// Épargne's 500 is under its 700 target and also not good.
TEST(CycleFigures, TypicalCycleAgainstDefaultTargets) {
  const std::string c = "2025 mars";
  const std::vector<Transaction> ts = {
      entry(c, "Revenus", 2000),
      entry(c, "Besoin", -700),
      entry(c, "Envie", -500),
      entry(c, "Développement", -100),
      entry(c, "Épargne", -600),
      entry(c, "Hors budget", 100, "Utilisation épargne"),
      entry("2025 avril", "Besoin", -9999),  // another cycle: ignored
  };
  const CycleFigures f = cycleFigures(ts, c, defaultLedgerConfig());
  EXPECT_EQ(f.cycle, c);
  EXPECT_DOUBLE_EQ(f.revenus, 2000);
  EXPECT_DOUBLE_EQ(f.depenses, 1300);
  EXPECT_DOUBLE_EQ(f.capacite, 700);
  EXPECT_DOUBLE_EQ(f.epargneBrute, 600);
  EXPECT_DOUBLE_EQ(f.utilisationEpargne, 100);
  EXPECT_DOUBLE_EQ(f.epargneNette, 500);
  EXPECT_DOUBLE_EQ(f.tauxEpargne, 0.25);
  EXPECT_DOUBLE_EQ(f.solde, 200);
  EXPECT_EQ(f.nbTransactions, 6);
  expectRows(f, {{"Besoin", 700, 35, 700, 0, true},
                 {"Envie", 500, 25, 400, 100, false},
                 {"Développement", 100, 5, 200, -100, true},
                 {"Épargne", 500, 25, 700, -200, false}});
}

TEST(CycleFigures, NoIncomeAndNegativeIncome) {
  const std::string c = "2025 mars";
  CycleFigures f = cycleFigures(std::vector{entry(c, "Envie", -100)}, c, defaultLedgerConfig());
  // With zero income the rate is 0 and Envie's 100 € is shown as 10000 %, not a division by zero.
  EXPECT_EQ(f.tauxEpargne, 0);
  expectRows(f, {{"Besoin", 0, 0, 0, 0, true},
                 {"Envie", 100, 10000, 0, 100, false},
                 {"Développement", 0, 0, 0, 0, true},
                 {"Épargne", 0, 0, 0, 0, true}});

  // With negative income, percentages and targets flip sign: 50 / -200 is -25 %, and 20 % of -200
  // is -40 €.
  f = cycleFigures(std::vector{entry(c, "Revenus", -200), entry(c, "Envie", -50)}, c, defaultLedgerConfig());
  EXPECT_EQ(f.tauxEpargne, 0);
  EXPECT_DOUBLE_EQ(f.budget[1].reelPct, -25);
  EXPECT_DOUBLE_EQ(f.budget[1].cibleEur, -40);
}

TEST(CycleFigures, MembershipByCategoryNameOnly) {
  const std::string c = "2025 mars";
  const CycleFigures f = cycleFigures(
      std::vector{entry(c, "Besoin", -50), entry(c, "Besoin", 80), entry(c, "Hors budget", 40, "Utilisation Épargne"),
                  entry(c, "Hors budget", 30, "Utilisation épargne"), entry(c, "Impôts", -120),
                  entry(c, "Hors budget", -10, "Impôts"), entry(c, "Non catégorisé", -7)},
      c, defaultLedgerConfig());
  EXPECT_DOUBLE_EQ(f.besoin, 30);  // the net sum, then its size
  // Only the subcategory spelt "Utilisation épargne" counts: the capitalised "Épargne" variant is
  // left out, so 30 and not 70.
  EXPECT_DOUBLE_EQ(f.utilisationEpargne, 30);
  // Taxes come from the "Impôts" category only; the "Hors budget" entry with subcategory "Impôts"
  // is not added.
  EXPECT_DOUBLE_EQ(f.impots, 120);
  EXPECT_DOUBLE_EQ(f.solde, -50 + 80 + 40 + 30 - 120 - 10 - 7);
  EXPECT_EQ(f.nbTransactions, 7);
}

TEST(CycleFigures, HalvesOfThePercentageRoundUp) {
  EXPECT_EQ(roundHalfUp(2.5), 3);
  EXPECT_EQ(roundHalfUp(-2.5), -2);
  // This is the largest double below 0.5; adding 0.5 to it and flooring would give 1.
  EXPECT_EQ(roundHalfUp(0.49999999999999994), 0);
  const std::string c = "2025 mars";
  // 25 / 1000 → 2.5 % → 3; a target missing from the config counts 0.
  LedgerConfig config;
  config.cibles["Envie"] = 20;
  const CycleFigures f = cycleFigures(std::vector{entry(c, "Revenus", 1000), entry(c, "Besoin", -25)}, c, config);
  EXPECT_EQ(f.budget[0].reelPct, 3);
  EXPECT_EQ(f.budget[0].ciblePct, 0);
  EXPECT_EQ(f.budget[1].ciblePct, 20);
  EXPECT_EQ(f.toJson().dump(),
            cycleFigures(std::vector{entry(c, "Revenus", 1000), entry(c, "Besoin", -25)}, c, config).toJson().dump());
  // The key order is part of the expected output, so the JSON must keep its fields in insertion
  // order.
  const std::vector<std::string> keys = [&] {
    std::vector<std::string> k;
    const Json json = f.toJson();
    for (auto& [key, v] : json.items()) k.push_back(key);
    return k;
  }();
  EXPECT_EQ(keys, (std::vector<std::string>{"cycle", "revenus", "besoin", "envie", "dev", "depenses", "impots",
                                            "epargneBrute", "utilisationEpargne", "epargneNette", "capacite",
                                            "tauxEpargne", "solde", "budget", "nbTransactions"}));
}

TEST(Cycles, OrderKeyListAndEffectiveChoice) {
  // The key is year * 100 + month; an unknown or capitalised month name counts as month 0, and
  // text without a year gives NaN.
  EXPECT_EQ(cycleOrderKey("2025 mars"), 202503);
  EXPECT_EQ(cycleOrderKey("2025 Mars"), 202500);
  EXPECT_EQ(cycleOrderKey("2025"), 202500);
  EXPECT_TRUE(std::isnan(cycleOrderKey("Hors cycle")));

  const std::vector<Transaction> ts = {
      entry("2024 décembre", "Besoin", -1), entry("2025 mars", "Besoin", -1),   entry("", "Besoin", -1),
      entry("2025 janvier", "Besoin", -1),  entry("2025 bidule", "Besoin", -1), entry("2025 mars", "Envie", -1),
      entry("2025 truc", "Besoin", -1),     entry("Hors cycle", "Besoin", -1)};
  // Cycles are listed once each, highest key first, with the empty cycle dropped and the NaN key
  // last; the two keys of 202500 keep their input order.
  EXPECT_EQ(listCycles(ts), (std::vector<std::string>{"2025 mars", "2025 janvier", "2025 bidule", "2025 truc",
                                                      "2024 décembre", "Hors cycle"}));

  const std::vector<std::string> cycles = {"2025 mars", "2025 janvier"};
  // A non-empty choice wins even if it is not listed. An empty choice takes the current cycle if
  // it is listed, else the first listed one, and the current cycle when the list is empty.
  EXPECT_EQ(effectiveCycle("2024 mai", cycles, "2025 avril"), "2024 mai");
  EXPECT_EQ(effectiveCycle("", cycles, "2025 avril"), "2025 mars");
  EXPECT_EQ(effectiveCycle("", cycles, "2025 janvier"), "2025 janvier");
  EXPECT_EQ(effectiveCycle("", {}, "2025 avril"), "2025 avril");
}

TEST(Cycles, RecentTransactionsByDateThenIdDescending) {
  const std::string c = "2025 mars";
  std::vector<Transaction> ts;
  const char* rows[][2] = {{"2025-03-01", "a"}, {"2025-03-05", "b"}, {"2025-03-05", "c"}, {"2025-03-02", "d"},
                           {"2025-02-28", "e"}, {"2025-03-10", "f"}, {"2025-03-03", "g"}};
  for (auto& r : rows) ts.push_back(entry(c, "Besoin", -1, "", r[0], r[1]));
  ts.push_back(entry("2025 avril", "Besoin", -1, "", "2025-03-30", "z"));
  std::vector<std::string> ids;
  for (const auto& t : recentCycleTransactions(ts, c)) ids.emplace_back(t.id());
  // Newest date first, ties by id descending (c before b), the other cycle left out; only five of
  // the seven cycle entries come back.
  EXPECT_EQ(ids, (std::vector<std::string>{"f", "c", "b", "g", "d"}));
}

}  // namespace
}  // namespace orvane
