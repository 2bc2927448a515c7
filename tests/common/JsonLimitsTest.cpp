// Hostile JSON texts: nesting depth, many members in one object, negative zero.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

#include "common/JsonText.h"

namespace orvane {
namespace {

std::string nestedArrays(int levels) {
  return std::string(static_cast<size_t>(levels), '[') + std::string(static_cast<size_t>(levels), ']');
}

TEST(JsonLimits, ReadingRefusesNestingDeeperThanTheLimitInFrench) {
  // At the limit: read, written, read again to the same value.
  Result<Json> atLimit = parseJson(nestedArrays(kMaxJsonDepth));
  ASSERT_TRUE(atLimit.ok()) << atLimit.error().message;
  Result<Json> again = parseJson(toJsonText(*atLimit));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *atLimit);

  for (const std::string& text : {nestedArrays(kMaxJsonDepth + 1), std::string(25000, '[') + std::string(25000, ']'),
                                  R"({"a":)" + std::string(300, '[') + std::string(300, ']') + "}"}) {
    Result<Json> deep = parseJson(text, "cycles/2025-01.json");
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error().message,
              "Fichier « cycles/2025-01.json » illisible : données JSON imbriquées sur plus de 256 niveaux.");
    Result<Json> anonymous = parseJson(text);
    ASSERT_FALSE(anonymous.ok());
    EXPECT_EQ(anonymous.error().message, "Données JSON imbriquées sur plus de 256 niveaux.");
  }
  // A deep text that is also malformed still fails (with one message or the other).
  EXPECT_FALSE(parseJson(std::string(1000, '[')).ok());
}

TEST(JsonLimits, WritersKeepToTheHeapWhateverTheDepth) {
  // Built in code (no reader limit): 200 000 levels would overflow a recursive writer's stack.
  constexpr int kLevels = 200000;
  Json root = Json::array();
  Json* inner = &root;
  for (int i = 0; i < kLevels; ++i) {
    inner->push_back(Json::object());
    inner = &inner->back();
    (*inner)["k"] = Json::array();
    inner = &(*inner)["k"];
  }
  const std::string compact = toCompactJson(root);
  EXPECT_EQ(compact.size(), 2 + static_cast<size_t>(kLevels) * std::string(R"({"k":[]})").size());
  EXPECT_TRUE(compact.starts_with(R"([{"k":[{"k":[)"));
  EXPECT_TRUE(compact.ends_with("]}]}]"));

  // The pretty form at a smaller depth (its indentation grows with the square of the depth).
  Json shallow = Json::array();
  inner = &shallow;
  for (int i = 0; i < 2000; ++i) {
    inner->push_back(Json::array());
    inner = &inner->back();
  }
  inner->push_back(1);
  const std::string pretty = toJsonText(shallow);
  EXPECT_NE(pretty.find("\n" + std::string(4002, ' ') + "1\n" + std::string(4000, ' ') + "]"), std::string::npos);
  EXPECT_TRUE(pretty.ends_with("\n  ]\n]"));
}

TEST(JsonLimits, ObjectsOfManyMembersReadAndBuildWhole) {
  // 80 000 members: read, looked up, rebuilt member by member, erased from, compared.
  constexpr int kMembers = 80000;
  std::string text = "{";
  for (int i = 0; i < kMembers; ++i) text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
  text += ",\"m7\":-7}";  // a repeated name: the last value wins, in the first one's place
  Result<Json> read = parseJson(text);
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(read->size(), static_cast<size_t>(kMembers));
  EXPECT_EQ((*read)["m7"], -7);
  EXPECT_EQ(read->begin().key(), "m0");
  EXPECT_EQ(std::next(read->begin(), 7).key(), "m7");
  EXPECT_EQ(read->at("m79999"), 79999);
  EXPECT_FALSE(read->contains("m80000"));

  Json built = Json::object();
  for (const auto& [key, value] : read->items()) built[key] = value;
  EXPECT_EQ(built, *read);
  EXPECT_EQ(toJsonText(built), toJsonText(*read));

  built.erase("m0");
  built.erase("m40000");
  EXPECT_EQ(built.size(), static_cast<size_t>(kMembers - 2));
  EXPECT_FALSE(built.contains("m40000"));
  EXPECT_EQ(built["m40001"], 40001);
  EXPECT_EQ(built.begin().key(), "m1");
  built["m0"] = 0;  // back at the end
  EXPECT_EQ(std::prev(built.end()).key(), "m0");
}

TEST(JsonLimits, MinusZeroReadsAsNegativeZero) {
  for (const char* text : {"-0", "[-0]", R"({"montant":-0})"}) {
    Result<Json> read = parseJson(text);
    ASSERT_TRUE(read.ok()) << text;
    const Json& number = read->is_structured() ? read->front() : *read;
    ASSERT_TRUE(number.is_number()) << text;
    EXPECT_TRUE(std::signbit(number.get<double>())) << text;
  }
  Result<Json> zero = parseJson("0");
  ASSERT_TRUE(zero.ok());
  EXPECT_FALSE(std::signbit(zero->get<double>()));
  EXPECT_EQ(toCompactJson(*parseJson("[-0,0,-1]")), "[0,0,-1]");  // written as JavaScript writes it
}

// Whole numbers past 2^53 read as the double JavaScript reads, so that writing (through a double,
// as JavaScript writes) and reading again keeps the value.
TEST(JsonLimits, WholeNumbersPastTwoToThe53ReadAsJavaScriptReadsThem) {
  struct Case {
    const char* text;
    const char* written;
  };
  for (const Case& c :
       {Case{"2877999999999999999", "2878000000000000000"}, Case{"9007199254740993", "9007199254740992"},
        Case{"-9007199254740993", "-9007199254740992"}, Case{"9007199254740992", "9007199254740992"},
        Case{"18446744073709551615", "18446744073709552000"}}) {
    Result<Json> read = parseJson(c.text);
    ASSERT_TRUE(read.ok()) << c.text;
    const std::string written = toCompactJson(*read);
    EXPECT_EQ(written, c.written) << c.text;
    Result<Json> again = parseJson(written);
    ASSERT_TRUE(again.ok()) << c.text;
    EXPECT_EQ(*again, *read) << c.text;
  }
}

}  // namespace
}  // namespace orvane
