/*
 * Learns category pairs from ledger entries, keyed by normalised description, and uses them to
 * categorise statement labels and turn statement lines into new entries. buildHistoryIndex feeds
 * each usable entry to HistoryIndex::count. categorize first tries the exact key through find,
 * then scans keys() for one that contains the label's key or is contained in it.
 * statementToTransaction applies categorize's result. byKey_ holds string_views into keys_, so any
 * growth of keys_ has to rebuild or extend it.
 */
#include "statements/Categorize.h"

#include "ledger/Categories.h"
#include "ledger/Cycle.h"
#include "ledger/Time.h"
#include "statements/TextRules.h"

namespace orvane {

const std::vector<HistoryCandidate>* HistoryIndex::find(std::string_view key) const {
  auto it = byKey_.find(key);
  // The pointer leads into keys_ and stays valid only until count adds a new key.
  return it == byKey_.end() ? nullptr : &keys_[it->second].candidates;
}

void HistoryIndex::count(std::string key, const std::string& panier, const std::optional<std::string>& sousCategorie) {
  auto it = byKey_.find(key);
  if (it == byKey_.end()) {
    // Rebuild the views when the vector moves its keys (their texts may live in the small
    // buffer of the string, which moves with it).
    const bool moves = keys_.size() == keys_.capacity();
    keys_.push_back(Key{std::move(key), {}});
    if (moves) {
      byKey_.clear();
      for (std::size_t i = 0; i < keys_.size(); ++i) byKey_.emplace(keys_[i].key, i);
    } else {
      byKey_.emplace(keys_.back().key, keys_.size() - 1);
    }
    // A key's first entry starts its first candidate at count 1.
    keys_.back().candidates.push_back(HistoryCandidate{panier, sousCategorie, 1});
    return;
  }
  auto& candidates = keys_[it->second].candidates;
  // A linear search suffices because a key has few pairs; optional equality keeps a missing
  // sub-category apart from an empty one.
  for (auto& c : candidates) {
    if (c.panier == panier && c.sousCategorie == sousCategorie) {
      ++c.count;
      return;
    }
  }
  candidates.push_back(HistoryCandidate{panier, sousCategorie, 1});
}

std::string normalizeLabel(std::string_view text) {
  const std::string folded = foldAccentsLower(text);
  std::string out;
  out.reserve(folded.size());
  // A gap emits one space, and only before the next letter with text already out. So leading and
  // trailing gaps vanish: "  CB 12/01 X." gives "cb x".
  bool gap = false;
  for (char c : folded) {
    if (c >= 'a' && c <= 'z') {
      if (gap && !out.empty()) out.push_back(' ');
      gap = false;
      out.push_back(c);
    } else {
      // Digits, punctuation, whitespace and every byte of a non-ASCII character become a space.
      gap = true;
    }
  }
  return out;
}

HistoryIndex buildHistoryIndex(const std::vector<Transaction>& transactions) {
  HistoryIndex index;
  for (const Transaction& t : transactions) {
    if (t.isTombstone()) continue;
    const std::string panier(t.panier());
    // Entries still in the uncategorised bucket teach nothing, so their label never feeds back as
    // a category.
    if (panier.empty() || panier == kNonCategorise) continue;
    std::string key = normalizeLabel(t.description());
    if (key.empty()) continue;
    std::optional<std::string> sous;
    if (t.has(Transaction::Field::SousCategorie)) sous = std::string(t.sousCategorie());
    index.count(std::move(key), panier, sous);
  }
  return index;
}

const HistoryCandidate* bestCandidate(const std::vector<HistoryCandidate>& candidates) {
  const HistoryCandidate* best = nullptr;
  for (const auto& c : candidates) {
    // Strict > keeps the earliest candidate on ties: counts 2, 3, 3 pick the second.
    if (best == nullptr || c.count > best->count) best = &c;
  }
  return best;
}

Categorization categorize(std::string_view label, const HistoryIndex& index) {
  const Categorization none{std::string(kNonCategorise), std::string()};
  const std::string key = normalizeLabel(label);
  if (key.empty()) return none;
  const auto pairOf = [&](const std::vector<HistoryCandidate>& candidates) {
    const HistoryCandidate* best = bestCandidate(candidates);  // never null: a key has a candidate
    return best != nullptr ? Categorization{best->panier, best->sousCategorie} : none;
  };
  if (const auto* exact = index.find(key)) return pairOf(*exact);

  // Index keys under 4 letters are skipped so that short keys such as "cb" do not match almost any
  // label.
  constexpr std::size_t kShortestKey = 4;
  const HistoryIndex::Key* winner = nullptr;
  long winnerTotal = 0;
  for (const auto& entry : index.keys()) {
    if (entry.key.size() < kShortestKey) continue;
    if (key.find(entry.key) == std::string::npos && entry.key.find(key) == std::string::npos) continue;
    long total = 0;
    for (const auto& c : entry.candidates) total += c.count;
    // The key with the most entries in total wins, and strict > keeps the first-met key on a tie.
    // For the label "cb carrefour paris", key "carrefour" (5 entries) beats key "paris" (3).
    if (winner == nullptr || total > winnerTotal) {
      winner = &entry;
      winnerTotal = total;
    }
  }
  return winner != nullptr ? pairOf(winner->candidates) : none;
}

Transaction statementToTransaction(const StatementLine& line, const HistoryIndex& index, const std::string& now) {
  using F = Transaction::Field;
  const Categorization category = categorize(line.libelle, index);
  Transaction t;
  t.setText(F::Id, newId());
  t.setText(F::Date, line.date);
  t.setText(F::Cycle, cycleLabel(line.date));
  t.setText(F::Description, line.libelle.empty() ? std::string("Sans libellé") : line.libelle);
  t.setMontant(line.montant);
  t.setText(F::Panier, category.panier);
  if (category.sousCategorie) t.setText(F::SousCategorie, *category.sousCategorie);
  t.setText(F::UpdatedAt, now);
  t.setReconciled(true);
  return t;
}

}  // namespace orvane
