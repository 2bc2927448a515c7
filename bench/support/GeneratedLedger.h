// Generated ledgers for the benchmarks: `entries` entries spread evenly over `cycles` consecutive
// monthly cycles from January 2005, the six form categories in turn, amounts drawn from a seeded
// generator (so a run is repeatable), and every `tombstoneEvery`-th entry removed (0: none).
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ledger/Categories.h"
#include "ledger/Cycle.h"
#include "ledger/Time.h"
#include "ledger/Transaction.h"

namespace orvane::bench {

inline std::vector<Transaction> generateLedger(int entries, int cycles, unsigned seed, int tombstoneEvery = 0) {
  using F = Transaction::Field;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> day(1, 26);
  std::uniform_real_distribution<double> amount(1, 300);
  const auto& cats = categories();
  std::vector<Transaction> out;
  out.reserve(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    const int cycle = i % cycles;
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2005 + cycle / 12, cycle % 12 + 1, day(rng));
    const Category& cat = cats[static_cast<size_t>(i % 6)];
    Transaction t;
    t.setText(F::Id, newId());
    t.setText(F::Date, date);
    t.setText(F::Cycle, cycleLabel(date));
    t.setText(F::Description, "Opération " + std::to_string(i));
    t.setMontant(cat.name == kRevenus ? amount(rng) * 10 : -amount(rng));
    t.setText(F::Panier, std::string(cat.name));
    t.setText(F::SousCategorie, std::string(cat.suggestions[static_cast<size_t>(i) % cat.suggestions.size()]));
    t.setText(F::UpdatedAt, std::string(date) + "T12:00:00.000Z");
    if (tombstoneEvery > 0 && i % tombstoneEvery == 0) t.setText(F::DeletedAt, std::string(date) + "T13:00:00.000Z");
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace orvane::bench
