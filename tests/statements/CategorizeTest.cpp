/*
 * Exercises the label categorizer from end to end: normalizeLabel reduces a bank label to
 * lowercase a–z words, buildHistoryIndex counts the (panier, sous-catégorie) pairs each normalized
 * description has carried, bestCandidate picks one pair from a key's counts, and categorize looks
 * a label up by exact key, then by substring, then falls back to "Non catégorisé".
 * statementToTransaction combines these to turn a statement line into a new reconciled entry. Each
 * test builds its own index from entries made by the helper below, so no state is shared between
 * tests.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "statements/Categorize.h"

namespace orvane {
namespace {

using F = Transaction::Field;

// Sets only the members it is given, so an absent panier or sub-category stays absent instead of
// becoming an empty string; the index test relies on this to count a missing and an empty
// sub-category as two different pairs. The id is derived from the description.
Transaction entry(const std::string& description, std::optional<std::string> panier,
                  std::optional<std::string> sous = std::nullopt, bool deleted = false) {
  Transaction t;
  t.setText(F::Id, "id-" + description);
  t.setText(F::Description, description);
  if (panier) t.setText(F::Panier, *panier);
  if (sous) t.setText(F::SousCategorie, *sous);
  if (deleted) t.setText(F::DeletedAt, "2025-01-01T00:00:00.000Z");
  return t;
}

// Accents are removed by decomposition, digits and punctuation disappear, and every run of
// whitespace, including no-break and narrow no-break spaces, becomes one space with none at either
// end. Letters that do not decompose split or vanish: "Straße" gives "stra e".
TEST(NormalizeLabel, LettersAToZAndSingleSpaces) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"CB CARREFOUR 12/01 PARIS 15", "cb carrefour paris"},
      {"Prélèvement SEPA n°123", "prelevement sepa n"},
      {"  Œuvre   Straße ", "uvre stra e"},  // œ and ß do not decompose
      {"12/01 - 15,00", ""},
      {"", ""},
      {"ÉLECTRICITÉ\tEDF", "electricite edf"},
      {"Café\u00a0du\u202fcoin", "cafe du coin"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeLabel(c.text), c.expected) << c.text;
}

// Only "loyer" survives. "loyer 03" loses its digits and joins it, so Logement counts 2. "Non
// catégorisé", a missing or empty panier, a tombstone and a label that normalizes to nothing
// ("12/01") each add no pair. Candidates keep the order in which each pair was first met.
TEST(BuildHistoryIndex, CountsPairsPerKeyInFirstMetOrderAndSkipsWhatTeachesNothing) {
  const HistoryIndex index = buildHistoryIndex({
      entry("Loyer", "Besoin", "Logement"),
      entry("LOYER", "Besoin", "Abonnement"),
      entry("loyer 03", "Besoin", "Logement"),
      entry("Loyer", "Besoin"),      // a missing sub-category is a pair of its own
      entry("Loyer", "Besoin", ""),  // and so is an empty one
      entry("Cinéma", "Non catégorisé", "x"),
      entry("Théâtre", std::nullopt),
      entry("Musée", "", "x"),
      entry("Piscine", "Envie", "Sport", /*deleted=*/true),
      entry("12/01", "Envie", "x"),
  });
  ASSERT_EQ(index.keys().size(), 1u);
  EXPECT_EQ(index.keys()[0].key, "loyer");
  EXPECT_EQ(
      index.keys()[0].candidates,
      (std::vector<HistoryCandidate>{
          {"Besoin", "Logement", 2}, {"Besoin", "Abonnement", 1}, {"Besoin", std::nullopt, 1}, {"Besoin", "", 1}}));
}

// Ties go to the candidate listed first; an empty list gives a null pointer, not a fallback.
TEST(BestCandidate, GreatestCountFirstOnTies) {
  const std::vector<HistoryCandidate> tie = {{"Envie", "A", 2}, {"Besoin", "B", 2}, {"Besoin", "C", 1}};
  EXPECT_EQ(bestCandidate(tie)->panier, "Envie");
  const std::vector<HistoryCandidate> later = {{"Envie", "A", 1}, {"Besoin", "B", 3}};
  EXPECT_EQ(bestCandidate(later)->sousCategorie, "B");
  EXPECT_EQ(bestCandidate({}), nullptr);
}

TEST(Categorize, ExactKeyThenSubstringThenNothing) {
  const HistoryIndex index = buildHistoryIndex({
      entry("Loyer", "Besoin", "Logement"),
      entry("Loyer", "Besoin", "Logement"),
      entry("LOYER", "Besoin", "Abonnement"),
      entry("EDF", "Besoin", "Énergie"),
      entry("EDF particuliers", "Besoin", "Électricité"),
      entry("Netflix", "Envie", "Streaming"),
      entry("Netflix abonnement", "Envie", "Abonnement"),
      entry("Netflix abonnement", "Envie", "Abonnement"),
      entry("Boulangerie Paul", "Besoin", "Alimentation"),
      entry("Paul", "Envie", "Restaurant"),
      entry("Sans sous", "Envie"),
  });
  // The fallback is "Non catégorisé" with an empty sub-category string. A pair learned without a
  // sub-category keeps it absent (nullopt), as in the "sans sous categorie" case.
  struct Case {
    std::string label;
    Categorization expected;
  } cases[] = {
      {"LOYER", {"Besoin", "Logement"}},
      {"VIR SEPA LOYER MARS", {"Besoin", "Logement"}},             // contains the index key "loyer"
      {"EDF", {"Besoin", "Énergie"}},                              // exact key, even of three letters
      {"PRLV EDF 0125", {"Non catégorisé", ""}},                   // "edf" is too short for the substring step
      {"edf part", {"Besoin", "Électricité"}},                     // the line key inside "edf particuliers"
      {"CB NETFLIX ABONNEMENT PREMIUM", {"Envie", "Abonnement"}},  // netflix (1) < netflix abonnement (2)
      {"NETFLIX.COM", {"Envie", "Streaming"}},                     // only "netflix" is a substring
      {"paul", {"Envie", "Restaurant"}},                           // exact key wins over the containing key
      {"CB PAUL GARE", {"Envie", "Restaurant"}},
      {"sans sous categorie", {"Envie", std::nullopt}},
      {"Supermarché", {"Non catégorisé", ""}},
      {"12/01 - 3,50", {"Non catégorisé", ""}},
      {"", {"Non catégorisé", ""}},
  };
  // Worked case: "CB NETFLIX ABONNEMENT PREMIUM" normalizes to "cb netflix abonnement premium",
  // which contains both "netflix" (1 entry) and "netflix abonnement" (2 entries); the key with
  // more entries wins.
  for (const auto& c : cases) EXPECT_EQ(categorize(c.label, index), c.expected) << c.label;
}

TEST(Categorize, SubstringStepTakesTheKeyWithMostEntriesFirstOnTies) {
  const HistoryIndex index = buildHistoryIndex({
      entry("amazon", "Envie", "A"),
      entry("amazon prime", "Envie", "B"),
      entry("amazon prime", "Envie", "B"),
      entry("prime", "Besoin", "C"),
      entry("prime", "Besoin", "C"),
  });
  // "amazon prime video" contains all three keys: "amazon prime" (2) beats "amazon" (1) and ties
  // "prime" (2), which comes later in the index.
  EXPECT_EQ(categorize("AMAZON PRIME VIDEO", index), (Categorization{"Envie", "B"}));
}

// The cycle does not follow the calendar month of the date: an entry dated 27 January lands in
// "2025 février". Members are written in one fixed order, and the id is 36 characters long.
TEST(StatementToTransaction, NewReconciledEntryFromTheLine) {
  const HistoryIndex index = buildHistoryIndex({entry("Loyer", "Besoin", "Logement")});
  const Transaction t =
      statementToTransaction(StatementLine{"2025-01-27", -42.5, "VIR LOYER", "h"}, index, "2025-02-01T10:00:00.000Z");
  EXPECT_EQ(t.id().size(), 36u);
  EXPECT_EQ(t.date(), "2025-01-27");
  EXPECT_EQ(t.cycle(), "2025 février");
  EXPECT_EQ(t.description(), "VIR LOYER");
  EXPECT_EQ(t.montant(), -42.5);
  EXPECT_EQ(t.panier(), "Besoin");
  EXPECT_EQ(t.sousCategorie(), "Logement");
  EXPECT_EQ(t.updatedAt(), "2025-02-01T10:00:00.000Z");
  EXPECT_TRUE(t.reconciled());
  EXPECT_FALSE(t.isTombstone());
  EXPECT_EQ(t.memberNames(), (std::vector<std::string>{"id", "date", "cycle", "description", "montant", "panier",
                                                       "sousCategorie", "updatedAt", "reconciled"}));

  // An empty label gets "Sans libellé" and the fallback categorization, with the sub-category
  // present but empty. Each call makes a fresh id, so two entries built from lines with the same
  // hash still differ.
  const Transaction empty = statementToTransaction(StatementLine{"2025-01-10", 3, "", "h"}, index, "now");
  EXPECT_EQ(empty.description(), "Sans libellé");
  EXPECT_EQ(empty.panier(), "Non catégorisé");
  EXPECT_TRUE(empty.has(F::SousCategorie));
  EXPECT_EQ(empty.sousCategorie(), "");
  EXPECT_NE(empty.id(), t.id());

  // A learned pair without a sub-category gives an entry without one.
  const HistoryIndex noSous = buildHistoryIndex({entry("Loyer", "Besoin")});
  // The "loyer" key maps to a pair with no sub-category, so the created entry has no sousCategorie
  // member at all rather than an empty one.
  EXPECT_FALSE(
      statementToTransaction(StatementLine{"2025-01-10", 3, "loyer", "h"}, noSous, "now").has(F::SousCategorie));
}

}  // namespace
}  // namespace orvane
