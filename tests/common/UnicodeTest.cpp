#include <gtest/gtest.h>

#include "common/Random.h"
#include "common/Unicode.h"

namespace orvane {
namespace {

TEST(Unicode, FoldDropsAccentsAndLowerCases) {
  EXPECT_EQ(foldAccentsLower("Février"), "fevrier");
  EXPECT_EQ(foldAccentsLower("DÉCEMBRE"), "decembre");
  EXPECT_EQ(foldAccentsLower("août"), "aout");
  // A precomposed and a decomposed é fold alike.
  EXPECT_EQ(foldAccentsLower("e\u0301t\u00e9"), "ete");
  EXPECT_EQ(foldAccentsLower("Hors Cycle"), "hors cycle");
}

// Texts of ASCII and Latin-1 letters take a shorter way than other texts: both fold alike. A text
// with "œ" (outside Latin-1, folding to itself) takes the general way.
TEST(Unicode, FoldOfLatinLettersIsTheGeneralFold) {
  std::string all = "Aa Zz 09 !";
  for (unsigned c = 0xC0; c <= 0xFF; ++c) all += {'\xC3', static_cast<char>(0x80 + c - 0xC0)};
  EXPECT_EQ(foldAccentsLower(all + "œ"), foldAccentsLower(all) + "œ");
  for (const char* text : {"Développement", "ÉPARGNE de sécurité", "Ça coûte 12,50 € ÷ 2 × ß", "ÿ Þ Ð Æ"}) {
    EXPECT_EQ(foldAccentsLower(std::string(text) + "œ"), foldAccentsLower(text) + "œ") << text;
  }
  EXPECT_EQ(foldAccentsLower("Développement"), "developpement");
  // A lone lead byte or a combining mark after a Latin letter still goes the general way.
  EXPECT_EQ(foldAccentsLower("e\u0301t\u00e9\u0301"), "ete");
}

TEST(Unicode, NfdAndLowerCase) {
  EXPECT_EQ(nfd("é"), "e\u0301");
  EXPECT_EQ(nfd("abc"), "abc");
  EXPECT_EQ(lowerCase("ÉCOLE Débit"), "école débit");
  EXPECT_EQ(lowerCase("İ"), "i\u0307");  // full default lower-casing, as JavaScript's toLowerCase
}

TEST(Unicode, FrenchCollationOrdersAccentsWithTheirLetter) {
  EXPECT_LT(compareFrench("eclair", "éclair"), 0);
  EXPECT_LT(compareFrench("éclair", "ecole"), 0);
  EXPECT_LT(compareFrench("a", "B"), 0);
  EXPECT_EQ(compareFrench("same", "same"), 0);
  EXPECT_GT(compareFrench("z", "é"), 0);
}

TEST(Unicode, Utf8ValidityAndReplacement) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string replaced;
  };
  const Case cases[] = {
      {"Crédit € 😀 plain ascii run of more than eight bytes", true,
       "Crédit € 😀 plain ascii run of more than eight bytes"},
      {"D\xe9"
       "bit",
       false, "D\uFFFDbit"},
      {"\xc3", false, "\uFFFD"},
      {"\xc0\xaf", false, "\uFFFD\uFFFD"},                      // overlong
      {"\xed\xa0\x80", false, "\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xf4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"ab\xe2\x82", false, "ab\uFFFD"},                        // cut short: one replacement
      {"12345678\xff"
       "12345678",
       false, "12345678\uFFFD12345678"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(replaceInvalidUtf8(c.bytes), c.replaced) << c.bytes;
  }
}

TEST(Random, UuidsAreVersion4AndDistinct) {
  const std::string a = randomUuidV4();
  const std::string b = randomUuidV4();
  ASSERT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
  for (size_t i = 0; i < a.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(a[i], '-');
    } else {
      EXPECT_NE(std::string("0123456789abcdef").find(a[i]), std::string::npos) << a;
    }
  }
}

}  // namespace
}  // namespace orvane
