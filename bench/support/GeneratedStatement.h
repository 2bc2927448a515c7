// Generated bank statements for the benchmarks: rows of about 80 bytes, "date;label;amount;
// currency;category" under a French header, labels from the bank label list, drawn from a fixed
// seed (so a run is repeatable).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "bench/support/BankLabels.h"

namespace orvane::bench {

inline std::string statementText(std::size_t rows) {
  const std::vector<std::string>& labels = bankLabels();
  std::mt19937 rng(42);
  std::string out = "Date opération;Libellé;Montant;Devise;Catégorie\n";
  out.reserve(rows * 82 + 64);
  char buf[160];
  for (std::size_t i = 0; i < rows; ++i) {
    const int d = static_cast<int>(rng() % 28) + 1;
    const long cents = static_cast<long>(rng() % 250000) - 200000;
    const std::string& label = labels[rng() % labels.size()];
    std::snprintf(buf, sizeof buf, "%02d/01/2025;%s REF%06u;%s%ld,%02ld;EUR;Divers\n", d, label.c_str(),
                  static_cast<unsigned>(rng() % 1000000), cents < 0 ? "-" : "", std::labs(cents) / 100,
                  std::labs(cents) % 100);
    out += buf;
  }
  return out;
}

}  // namespace orvane::bench
