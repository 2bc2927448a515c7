// Auto-categorisation of statement lines: an entry created from a statement line takes its
// category from the ledger's own history of descriptions. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ledger/StatementLine.h"
#include "ledger/Transaction.h"

namespace orvane {

// A category pair learned from the ledger and how many entries of one key carry it. A missing
// sub-category is not the same pair as an empty one.
struct HistoryCandidate {
  std::string panier;
  std::optional<std::string> sousCategorie;
  int count = 0;
  friend bool operator==(const HistoryCandidate&, const HistoryCandidate&) = default;
};

// Normalised description (letters a-z and single spaces, never empty) -> its candidates. Keys and
// each key's candidates keep the order in which they were first met.
class HistoryIndex {
 public:
  struct Key {
    std::string key;
    std::vector<HistoryCandidate> candidates;
  };
  const std::vector<Key>& keys() const { return keys_; }
  // The candidates of a key, or null.
  const std::vector<HistoryCandidate>* find(std::string_view key) const;
  // Counts one entry of `key` with the pair.
  void count(std::string key, const std::string& panier, const std::optional<std::string>& sousCategorie);

 private:
  std::vector<Key> keys_;
  std::unordered_map<std::string_view, std::size_t> byKey_;  // views into keys_[i].key
};

struct Categorization {
  std::string panier;
  std::optional<std::string> sousCategorie;  // absent when the learned pair had none
  friend bool operator==(const Categorization&, const Categorization&) = default;
};

// Lower-cased, accents dropped, digits and every character other than a-z turned into spaces,
// spaces collapsed and trimmed: "CB CARREFOUR 12/01 PARIS 15" -> "cb carrefour paris".
std::string normalizeLabel(std::string_view text);
// Learns from the ledger's entries that are not deleted, in the store's order; entries without a
// category, in "Non catégorisé", deleted, or whose description normalises to nothing teach
// nothing.
HistoryIndex buildHistoryIndex(const std::vector<Transaction>& transactions);
// The candidate with the greatest count, the first one on ties; null for an empty list.
const HistoryCandidate* bestCandidate(const std::vector<HistoryCandidate>& candidates);
// The label's category: by its exact key, else by the index key (4 letters or more) that contains
// it or that it contains with the most entries, else "Non catégorisé" with an empty sub-category.
Categorization categorize(std::string_view label, const HistoryIndex& index);
// A new reconciled entry from a statement line, categorised from the index; `now` is its
// updatedAt. An empty label is described "Sans libellé".
Transaction statementToTransaction(const StatementLine& line, const HistoryIndex& index, const std::string& now);

}  // namespace orvane
