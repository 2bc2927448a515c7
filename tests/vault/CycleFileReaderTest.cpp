// The fast cycle-file reader builds exactly what the generic JSON reader and
// Transaction::fromJson build, and leaves every text it does not take whole to them.
#include <gtest/gtest.h>

#include "common/JsonText.h"
#include "vault/CycleFileReader.h"

namespace orvane {
namespace {

std::vector<Transaction> generic(const std::string& text) {
  std::vector<Transaction> out;
  const Result<Json> parsed = parseJson(text);
  if (!parsed.ok() || !parsed->is_array()) return out;
  for (const Json& e : *parsed) out.push_back(Transaction::fromJson(e));
  return out;
}

std::string written(const std::vector<Transaction>& list) {
  std::string out;
  for (const Transaction& t : list) t.appendJsonText(out, 1);
  return out;
}

TEST(CycleFileReader, SameRecordsAsTheGenericReader) {
  const std::string texts[] = {
      "[]",
      " [ ] ",
      "[{}]",
      R"([{"id": "a", "date": "2025-01-05", "cycle": "2025 janvier", "description": "Café \"noir\" \\ \/ \b\f\n\r\t",
          "montant": -12.5, "panier": "Envie", "sousCategorie": "Sortie", "updatedAt": "2025-01-05T00:00:00.000Z",
          "reconciled": true}])",
      R"([{"id": "é\u00e9\u20ac\ud83d\ude00", "montant": 0}, {"montant": -0.0}, {"montant": 1e21}, {"montant": 1E-7},
          {"montant": 123456789012345678}, {"montant": -9223372036854775808}, {"montant": 0.1}])",
      R"([{"id": 5, "montant": "12", "deletedAt": null, "reconciled": "yes", "cycle": false}])",
      R"([{"zeta": {"b": [1, "x]}", {"c": null}]}, "id": "n", "list": [], "obj": {}}])",
      R"([{"id": "dup", "description": "first", "description": "second"}])",
      "[\n  {\n    \"id\": \"a\"\n  },\n  {\n    \"id\": \"b\"\n  }\n]",
  };
  for (const std::string& text : texts) {
    std::optional<std::vector<Transaction>> fast = readCycleFileFast(text);
    ASSERT_TRUE(fast.has_value()) << text;
    const std::vector<Transaction> expected = generic(text);
    EXPECT_EQ(*fast, expected) << text;
    EXPECT_EQ(written(*fast), written(expected)) << text;
  }
}

TEST(CycleFileReader, LeavesWhatItDoesNotTakeToTheGenericReader) {
  const std::string texts[] = {
      "",
      "{}",
      "[1]",
      "[{\"id\": 1}",
      "[{\"id\": 1},]",
      "[{\"id\": 01}]",
      "[{\"id\": 1.}]",
      "[{\"id\": -}]",
      "[{\"id\": \"a\nb\"}]",
      "[{\"id\": \"\\x\"}]",
      "[{\"id\": \"\\ud800\"}]",
      "[{\"id\": tru}]",
      "[{} {}]",
      "[{}] x",
      "[{\"id\": 99999999999999999999999}]",
      "[{\"id\": \"caf\xe9\"}]",
      "[{\"a\": [1, 2}]",
  };
  for (const std::string& text : texts) EXPECT_FALSE(readCycleFileFast(text).has_value()) << text;
}

}  // namespace
}  // namespace orvane
