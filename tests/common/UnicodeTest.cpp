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

// Long texts are checked by blocks of bytes, short ones byte by byte: any sequence gives the same
// answer alone and inside a long text, wherever it falls across the blocks' edges.
TEST(Unicode, Utf8ValiditySameInLongTexts) {
  const auto sameInLong = [](const std::string& bytes) {
    const bool alone = isValidUtf8(bytes);
    for (size_t before : {0u, 13u, 14u, 15u, 16u, 61u, 62u, 63u, 64u}) {
      const std::string text = std::string(before, 'a') + bytes + std::string(70 - before % 16, 'z');
      if (isValidUtf8(text) != alone) return false;
    }
    return true;
  };
  size_t valid = 0;
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      const std::string two{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_TRUE(sameInLong(two)) << std::hex << a << ' ' << b;
      valid += isValidUtf8(two) ? 1 : 0;
      if (a < 0xE0) continue;
      // Three and four bytes after a lead of three or four: the second byte anywhere, the others
      // at the edges of the continuation range and just past them.
      for (unsigned c : {0x7Fu, 0x80u, 0xBFu, 0xC0u}) {
        std::string three = two + static_cast<char>(c);
        ASSERT_TRUE(sameInLong(three)) << std::hex << a << ' ' << b << ' ' << c;
        if (a < 0xF0) continue;
        for (unsigned d : {0x7Fu, 0x80u, 0xBFu, 0xC0u})
          ASSERT_TRUE(sameInLong(three + static_cast<char>(d))) << std::hex << a << ' ' << b << ' ' << c << ' ' << d;
      }
    }
  }
  EXPECT_EQ(valid, 128u * 128u + 30u * 64u);  // two ASCII bytes, or one two-byte sequence
  EXPECT_TRUE(isValidUtf8(std::string(100, 'x') + "é€😀" + std::string(100, 'y')));
  EXPECT_FALSE(isValidUtf8(std::string(100, 'x') + "\xF0\x9F\x98"));  // cut short at the very end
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
