// The fast cycle-file reader builds exactly what the generic JSON reader and
// Transaction::fromJson build, and leaves every text it does not take whole to them.
#include <gtest/gtest.h>

#include <cmath>

#include "common/JsonText.h"
#include "ledger/Money.h"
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

// The text read both ways: the texts copied into the records' own store, and left in the file's
// text, which the records then share (the caller keeps no hold on it).
std::vector<std::optional<std::vector<Transaction>>> readBothWays(const std::string& text) {
  std::vector<std::optional<std::vector<Transaction>>> read;
  read.push_back(readCycleFileFast(text));
  read.push_back(readCycleFileFast(std::make_shared<const std::string>(text), TransactionBatch()));
  return read;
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
      // The writer's own layout, then the same with a space more or less, or a tab, here and there.
      "[\n  {\n    \"id\": \"a\",\n    \"montant\": 1.5,\n    \"reconciled\": true\n  }\n]",
      "[\n  {\n    \"id\":  \"a\",\n     \"montant\":1.5,\n   \"reconciled\" : true,\n    \t\"x\": 1\n  }\n]",
      "[{\"d\xC3\xA9j\xC3\xA0\": \"\\t\xE2\x82\xAC\xF0\x9F\x98\x80\", \"x\": {\"\xC3\xA9\": [\"\xE2\x82\xAC\"]}}]",
      // A name given twice over an odd value, either way round; a known name spelt with an escape.
      R"([{"montant": "x", "id": 5, "montant": 5, "id": "b", "reconciled": true, "reconciled": null}])",
      R"([{"i\u0064": "escaped name", "d\u00e9j\u00e0": 1, "id": "again"}])",
      // Texts longer than a block of sixteen bytes, with escapes and letters above ASCII on either
      // side of the blocks' edges.
      R"([{"description": "0123456789abcde\"0123456789abcdef\\0123456789abcdé0123456789abcdef\u00e9"}])",
      R"([{"description": "ééééééééééééééééééééé", "panier": "0123456789abcdefghijklmnopqrstuvwxyz"}])",
      // Texts with escapes among plain ones; a name set escaped, then plain, then escaped again.
      R"([{"id": "a", "description": "x\"y", "panier": "plain", "description": "plain again", "cycle": "\u00e9",
          "sousCategorie": "tab\there", "description": "\\last"}, {"id": "b\n", "description": "p", "cycle": "c"}])",
      // Every kind of known member, then one that is not known, or one given again, or an odd
      // value: what came before stays, in its order.
      R"([{"id": "a", "montant": -12.5, "reconciled": false, "updatedAt": "t", "extra": 1, "date": "d"},
          {"montant": 1, "reconciled": true, "id": "b", "montant": 2, "cycle": "c"},
          {"reconciled": true, "description": "d", "reconciled": false},
          {"deletedAt": "x", "panier": "p", "sousCategorie": 7, "date": "e"}, {"id": "after"}])",
      // Amounts of seventeen digits, and with exponents.
      R"([{"montant": -123.45678901234567}, {"montant": 2844.1174282210986}, {"montant": -0.5e-3},
          {"montant": 1.7976931348623157e308}, {"montant": 4.9e-324}, {"montant": 12345678901234567890.5}])",
  };
  for (const std::string& text : texts) {
    const std::vector<Transaction> expected = generic(text);
    for (std::optional<std::vector<Transaction>>& fast : readBothWays(text)) {
      ASSERT_TRUE(fast.has_value()) << text;
      EXPECT_EQ(*fast, expected) << text;
      EXPECT_EQ(written(*fast), written(expected)) << text;
    }
  }
}

// A text known to be UTF-8 already gives the same records without its bytes being checked again.
TEST(CycleFileReader, ATextCheckedBeforeGivesTheSameRecords) {
  const std::string text = R"([{"id": "é", "description": "Opération \u00e9", "montant": 1.25}, {"cycle": "€"}])";
  const std::optional<std::vector<Transaction>> checked =
      readCycleFileFast(std::make_shared<const std::string>(text), TransactionBatch(), Utf8Text::Checked);
  ASSERT_TRUE(checked.has_value());
  EXPECT_EQ(*checked, generic(text));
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
      // Malformed UTF-8 wherever it lies: in a key, after an escape, cut by the closing quote, in
      // a nested value, between values; overlong and surrogate forms.
      "[{\"i\xe9\": 1}]",
      "[{\"id\": \"\\n\xC3\"}]",
      "[{\"id\": \"\xE2\x82\"}]",
      "[{\"a\": [\"\xff\"]}]",
      "[{}\xC3\xA9]",
      "[{\"id\": \"\xC0\xAF\"}]",
      "[{\"id\": \"0123456789abcdefghij\x01\"}]",
      "[{\"id\": \"0123456789abcdefghij\xE2\x82\"}]",
      "[{\"id\": \"0123456789abcdefghij\xE2\x82\x41xxxxxxxxxxxxxxxxxxxxxxx\"}]",
      "[{\"id\": \"\xED\xA0\x80\"}]",
      "[{\"a\": [1, 2}]",
      // A comma with nothing after it, in the writer's layout.
      "[\n  {\n    \"id\": \"a\",\n    }\n]",
      "[\n  {\n    \"id\": \"a\",\n    \n  }\n]",
  };
  for (const std::string& text : texts) {
    for (const auto& fast : readBothWays(text)) EXPECT_FALSE(fast.has_value()) << text;
  }
}

TEST(CycleFileReader, HostileFilesReadAsTheGenericReaderReadsThem) {
  // Many members in one entry, "-0" as an amount, nesting at and past the reader's limit.
  std::string many = R"([{"id":"x")";
  for (int i = 0; i < 80000; ++i) many += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
  many += R"(,"montant":-0}])";
  std::optional<std::vector<Transaction>> fast = readCycleFileFast(many);
  ASSERT_TRUE(fast.has_value());
  ASSERT_EQ(fast->size(), 1u);
  EXPECT_EQ(fast->front().memberCount(), 80002u);
  EXPECT_EQ(fast->front().memberNames()[80000], "m79999");
  EXPECT_EQ(*fast, generic(many));
  EXPECT_TRUE(std::signbit(fast->front().montant()));
  EXPECT_EQ(formatMoney(fast->front().montant()), "-0,00 €");
  EXPECT_TRUE(std::signbit(generic(many).front().montant()));

  const auto nested = [](int levels) {
    return R"([{"id":"x","x":)" + std::string(static_cast<size_t>(levels), '[') +
           std::string(static_cast<size_t>(levels), ']') + "}]";
  };
  std::optional<std::vector<Transaction>> atLimit = readCycleFileFast(nested(kMaxJsonDepth - 2));
  ASSERT_TRUE(atLimit.has_value());
  EXPECT_EQ(*atLimit, generic(nested(kMaxJsonDepth - 2)));
  EXPECT_FALSE(readCycleFileFast(nested(kMaxJsonDepth - 1)).has_value());
  EXPECT_FALSE(readCycleFileFast(nested(25000)).has_value());
  EXPECT_FALSE(parseJson(nested(kMaxJsonDepth - 1)).ok());
}

// The records of one file share one store of their texts: each stays whole once the file's list is
// gone, and a change to one record is seen by that record alone.
TEST(CycleFileReader, RecordsOutliveTheirListAndChangeAlone) {
  using F = Transaction::Field;
  for (int way = 0; way < 2; ++way) {
    Transaction kept;
    Transaction edited;
    {
      std::optional<std::vector<Transaction>> read = readBothWays(
          R"([{"id": "a", "description": "premier"}, {"id": "b", "description": "second"}])")[static_cast<size_t>(way)];
      ASSERT_TRUE(read.has_value());
      ASSERT_EQ(read->size(), 2u);
      kept = (*read)[0];
      edited = (*read)[1];
    }
    edited.setText(F::Description, "changé");
    edited.setMember("note", "ajoutée");
    const Transaction before = edited;
    edited.erase(F::Id);
    EXPECT_EQ(kept.id(), "a");
    EXPECT_EQ(kept.description(), "premier");
    EXPECT_EQ(before.id(), "b");
    EXPECT_EQ(edited.id(), "");
    EXPECT_EQ(written({kept, before, edited}),
              written(generic(R"([{"id": "a", "description": "premier"}, {"id": "b", "description": "changé",
                "note": "ajoutée"}, {"description": "changé", "note": "ajoutée"}])")));
  }
}

}  // namespace
}  // namespace orvane
