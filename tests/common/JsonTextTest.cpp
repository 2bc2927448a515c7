// The vault's JSON text must be exactly what JavaScript's JSON.stringify(value, null, 2) writes.
// Node serves as the reference: every case is run through both and compared byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/JsonText.h"
#include "tests/support/TempDir.h"

namespace orvane {
namespace {

// The cases sit where JavaScript's number text changes form (1e20 is written in full, 1e21 with an
// exponent; 1e-6 in full, 1e-7 with an exponent), at the limits of double, on values that round,
// on escapes and non-ASCII text, on empty and nested containers, and on objects whose keys are not
// in alphabetical order, so key order takes part in the comparison.
const std::vector<std::string> kCases = {
    "0",
    "-0",
    "1",
    "-1",
    "1.5",
    "0.1",
    "0.30000000000000004",
    "1e21",
    "1e20",
    "123456789012345680000",
    "12345678901234567890",
    "1.0",
    "100",
    "1e-6",
    "1e-7",
    "1.5e-7",
    "-2.675",
    "5e-324",
    "1.7976931348623157e308",
    "2.5e+25",
    "0.000001234",
    "1234.5678",
    "9007199254740993",
    R"("plain")",
    R"("quote \" backslash \\ slash \/")",
    R"("tab\tnewline\ncr\rbell\u0007nul\u0000")",
    R"("\u001f\u007f\u00e9€ – « » \u2028 \ud83d\ude00")",
    R"("Développement")",
    "true",
    "false",
    "null",
    "[]",
    "{}",
    "[[]]",
    "[{}]",
    R"({"a": []})",
    R"({"a": {}, "b": [1, [2, []], {"c": null}]})",
    R"([1, "two", true, null, {"k": -0.5}])",
    R"({"cibles": {"Besoin": 35, "Envie": 20, "Développement": 10, "Épargne": 35}, "updatedAt": "1970-01-01T00:00:00.000Z"})",
    R"({"z": 1, "a": 2, "m": {"y": 3, "b": 4}})",
};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(JsonText, MatchesJavaScriptStringifyWithTwoSpaces) {
  test::TempDir dir;
  // The cases go to Node as one JSON array of strings, so each case's text reaches the script
  // whole, with no shell quoting of its content.
  Json inputs = Json::array();
  for (const auto& c : kCases) inputs.push_back(c);
  { std::ofstream(dir.path() / "in.json") << inputs.dump(); }
  // Each case is read with JSON.parse and written again with an indent of 2. The outer
  // JSON.stringify wraps these texts as an array of strings, so expected[i] is the reference text
  // for kCases[i].
  const std::string script =
      "const fs=require('fs');const a=JSON.parse(fs.readFileSync(process.argv[1],'utf8'));"
      "fs.writeFileSync(process.argv[2],JSON.stringify(a.map(s=>JSON.stringify(JSON.parse(s),null,2))));";
  // The paths are in single quotes and the script is in double quotes for the shell, which is why
  // the script uses only single quotes inside.
  const std::string cmd = "node -e \"" + script + "\" '" + (dir.path() / "in.json").string() + "' '" +
                          (dir.path() / "out.json").string() + "'";
  // If node is missing or fails, the test fails instead of being skipped.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "node is needed as the reference";
  const Json expected = Json::parse(readFile(dir.path() / "out.json"));
  ASSERT_EQ(expected.size(), kCases.size());
  for (size_t i = 0; i < kCases.size(); ++i) {
    // The case is read by the vault's own parser, so a value that parseJson reads differently from
    // JSON.parse shows up as a mismatch, just as a difference in writing would.
    auto parsed = parseJson(kCases[i]);
    ASSERT_TRUE(parsed.ok()) << kCases[i];
    EXPECT_EQ(toJsonText(*parsed), expected[i].get<std::string>()) << "input: " << kCases[i];
  }
}

// NaN and infinity have no JSON text, so Node cannot be the reference here. jsNumber gives "null"
// for them, as JSON.stringify does. toCompactJson writes no spaces or line breaks.
TEST(JsonText, NonFiniteNumbersAreWrittenAsNull) {
  EXPECT_EQ(jsNumber(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(jsNumber(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(toCompactJson(Json::parse(R"({"a":[1,2.5,"x"],"b":{}})")), R"({"a":[1,2.5,"x"],"b":{}})");
}

// A text that is not JSON fails with a French message saying where it stops being JSON (line and
// column from 1) or that it ends too soon, naming the file when one is given.
TEST(JsonText, ParseFailureSaysWhereInFrench) {
  // An empty source means no file name is added to the message.
  const struct {
    const char* text;
    const char* source;
    const char* message;
  } cases[] = {
      {"{ pas du json", "", "JSON invalide à la ligne 1, colonne 3."},
      {"[1,]", "", "JSON invalide à la ligne 1, colonne 4."},
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "", "JSON invalide à la ligne 3, colonne 7."},
      {"nul", "", "JSON invalide : le texte s’arrête trop tôt."},
      {"", "", "JSON invalide : texte vide."},
      {" \r\n", "", "JSON invalide : texte vide."},
      {"{", "config.json", "Fichier « config.json » illisible : JSON invalide : le texte s’arrête trop tôt."},
  };
  for (const auto& c : cases) {
    auto r = parseJson(c.text, c.source);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().kind, ErrorKind::Invalid);
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
}

}  // namespace
}  // namespace orvane
