// Records keep what they do not know: unknown members, odd values and member order survive
// every copy, change and write.
#include <gtest/gtest.h>

#include "common/JsonText.h"
#include "ledger/Transaction.h"

namespace orvane {
namespace {

using F = Transaction::Field;

Transaction parse(const char* text) { return Transaction::fromJson(Json::parse(text)); }

std::string text(const Transaction& t) {
  std::string out;
  t.appendJsonText(out, 0);
  return out;
}

TEST(Transaction, ReadsTypedMembersAndWritesTheSameText) {
  const char* src = R"({"id": "a", "date": "2025-01-05", "cycle": "2025 janvier", "description": "Pain",
    "montant": -2.5, "panier": "Besoin", "sousCategorie": "Alimentation", "updatedAt": "2025-01-05T10:00:00.000Z",
    "reconciled": true})";
  const Transaction t = parse(src);
  EXPECT_EQ(t.id(), "a");
  EXPECT_EQ(t.cycle(), "2025 janvier");
  EXPECT_DOUBLE_EQ(t.montant(), -2.5);
  EXPECT_TRUE(t.reconciled());
  EXPECT_FALSE(t.isTombstone());
  EXPECT_EQ(text(t), toJsonText(Json::parse(src)));
}

TEST(Transaction, UnknownMembersAndOddValuesAreCarriedInTheirPlace) {
  const char* src = R"({"note": {"x": [1, 2]}, "id": 42, "montant": "12,50", "date": "2025-02-01",
    "panier": null, "extra": "keep me", "deletedAt": ""})";
  const Transaction t = parse(src);
  // Odd values read as absent through the typed view...
  EXPECT_FALSE(t.has(F::Id));
  EXPECT_EQ(t.id(), "");
  EXPECT_EQ(t.montant(), 0);
  EXPECT_FALSE(t.has(F::Panier));
  EXPECT_FALSE(t.isTombstone());  // an empty deletedAt marks nothing
  // ...and are written back exactly, in order.
  EXPECT_EQ(text(t), toJsonText(Json::parse(src)));
  EXPECT_EQ(t.member("extra"), "keep me");
  EXPECT_EQ(t.memberNames(),
            (std::vector<std::string>{"note", "id", "montant", "date", "panier", "extra", "deletedAt"}));
}

TEST(Transaction, TombstoneKeepsEveryOtherMember) {
  Transaction t = parse(R"({"id": "a", "custom": 1, "updatedAt": "2025-01-01T00:00:00.000Z", "montant": 3})");
  const Transaction before = t;
  t.setText(F::UpdatedAt, "2025-02-02T00:00:00.000Z");
  t.setText(F::DeletedAt, "2025-02-02T00:00:00.000Z");
  EXPECT_TRUE(t.isTombstone());
  EXPECT_EQ(t.toJson(), Json::parse(R"({"id": "a", "custom": 1, "updatedAt": "2025-02-02T00:00:00.000Z",
    "montant": 3, "deletedAt": "2025-02-02T00:00:00.000Z"})"));
  // The copy taken before the change does not see it.
  EXPECT_FALSE(before.isTombstone());
  EXPECT_EQ(before.updatedAt(), "2025-01-01T00:00:00.000Z");
}

TEST(Transaction, SettingAKnownMemberOverAnOddValueKeepsItsPlace) {
  Transaction t = parse(R"({"id": 7, "montant": "x", "z": true})");
  t.setText(F::Id, "new");
  t.setMontant(-4);
  EXPECT_EQ(t.memberNames(), (std::vector<std::string>{"id", "montant", "z"}));
  EXPECT_EQ(t.id(), "new");
  EXPECT_EQ(t.montant(), -4);
  // And the other way: an odd value set over a typed one.
  t.setMember("montant", "oops");
  EXPECT_EQ(t.montant(), 0);
  EXPECT_EQ(t.member("montant"), "oops");
  t.erase(F::Montant);
  EXPECT_EQ(t.memberNames(), (std::vector<std::string>{"id", "z"}));
}

TEST(Transaction, TombstoneByTruthyOddValueAndEquality) {
  EXPECT_TRUE(parse(R"({"deletedAt": 1})").isTombstone());
  EXPECT_FALSE(parse(R"({"deletedAt": 0})").isTombstone());
  EXPECT_FALSE(parse(R"({"deletedAt": null})").isTombstone());
  EXPECT_EQ(parse(R"({"a": 1, "id": "x"})"), parse(R"({"a": 1, "id": "x"})"));
  EXPECT_NE(parse(R"({"a": 1, "id": "x"})"), parse(R"({"id": "x", "a": 1})"));
  EXPECT_NE(parse(R"({"montant": 1})"), parse(R"({"montant": 1.5})"));
  // A non-object gives a record with no member, written as {}.
  EXPECT_EQ(text(Transaction::fromJson(Json(3))), "{}");
}

// A record of more members than a 16-bit position can number keeps every one of them, in order,
// under its own name (they used to wrap: the last ones renamed, "reconciled" among them).
TEST(Transaction, RecordsOfManyMembersKeepEveryNameAndValue) {
  constexpr int kExtras = 65540;
  std::string src = R"({"id": "x")";
  for (int i = 0; i < kExtras; ++i) src += ", \"m" + std::to_string(i) + "\": " + std::to_string(i);
  src += R"(, "montant": -3})";
  const Json json = Json::parse(src);
  Transaction t = Transaction::fromJson(json);
  ASSERT_EQ(t.memberCount(), static_cast<size_t>(kExtras) + 2);
  const std::vector<std::string> names = t.memberNames();
  EXPECT_EQ(names.front(), "id");
  for (int i = 0; i < kExtras; ++i) ASSERT_EQ(names[static_cast<size_t>(i) + 1], "m" + std::to_string(i));
  EXPECT_EQ(names.back(), "montant");
  EXPECT_EQ(t.member("m65535"), 65535);
  EXPECT_EQ(t.member("m65539"), 65539);
  EXPECT_TRUE(t.member("reconciled").is_null());
  EXPECT_FALSE(t.has(F::Reconciled));
  EXPECT_DOUBLE_EQ(t.montant(), -3);
  EXPECT_EQ(t.toJson(), json);
  EXPECT_EQ(text(t), toJsonText(json));

  // Changes in such a record: an odd value over a typed member, a member removed.
  t.setMember("montant", "trois");
  t.setMember("m70000", true);
  t.erase(F::Id);
  EXPECT_EQ(t.member("montant"), "trois");
  EXPECT_EQ(t.memberNames().back(), "m70000");
  EXPECT_EQ(t.memberNames().front(), "m0");
  EXPECT_EQ(t.memberCount(), static_cast<size_t>(kExtras) + 2);
  EXPECT_EQ(Transaction::fromJson(t.toJson()), t);
}

}  // namespace
}  // namespace orvane
