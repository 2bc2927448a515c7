/*
 * Checks the PKCE helpers: unpadded base64url encoding, a challenge built as base64url of a
 * SHA-256 digest, and random verifiers of a fixed length and alphabet.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "google/Pkce.h"

namespace orvane {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

TEST(PkceTest, Base64UrlUsesTheUrlAlphabetWithoutPadding) {
  EXPECT_EQ(base64UrlEncode(bytesOf("")), "");
  EXPECT_EQ(base64UrlEncode(bytesOf("f")), "Zg");
  EXPECT_EQ(base64UrlEncode(bytesOf("fo")), "Zm8");
  EXPECT_EQ(base64UrlEncode(bytesOf("foo")), "Zm9v");
  // The bits of these three bytes split into the 6-bit values 62, 63, 62, 63, which are '-' and
  // '_' in the URL alphabet.
  EXPECT_EQ(base64UrlEncode(std::vector<std::uint8_t>{0xfb, 0xff, 0xbf}), "-_-_");
}

TEST(PkceTest, ChallengeIsBase64UrlOfTheSha256Digest) {
  // FIPS 180-2 vector: SHA-256("abc") = ba7816bf 8f01cfea 414140de 5dae2223 b00361a3 96177a9c b410ff61 f20015ad.
  EXPECT_EQ(codeChallenge("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
  // A 32-byte digest takes ceil(32 * 4 / 3) = 43 characters without padding.
  EXPECT_EQ(codeChallenge("").size(), 43u);
}

TEST(PkceTest, VerifiersAre86UrlSafeCharactersAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string v = newCodeVerifier();
    ASSERT_EQ(v.size(), 86u);
    EXPECT_EQ(v.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << v;
    EXPECT_EQ(codeChallenge(v).size(), 43u);
    seen.insert(v);
  }
  // Fifty distinct values out of fifty draws show the verifiers are not repeated.
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace orvane
