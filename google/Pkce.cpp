/*
 * Builds the PKCE values: base64UrlEncode maps bytes to URL-safe Base64 without padding,
 * randomUrlToken and newCodeVerifier encode fresh random bytes with it, and codeChallenge encodes
 * a verifier's SHA-256 digest.
 */
#include "google/Pkce.h"

#include <openssl/sha.h>

#include <array>
#include <vector>

#include "common/Random.h"

namespace orvane {

std::string base64UrlEncode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Rounds up to whole groups of four; unpadded output never exceeds that.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Each full group of three bytes packs 24 bits into n, read out as four 6-bit alphabet indices.
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  const size_t rest = bytes.size() - i;
  // One leftover byte gives two characters, e.g. 0xFF gives "_w"; two leftover bytes give three.
  if (rest == 1) {
    const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
  } else if (rest == 2) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
  }
  return out;
}

std::string randomUrlToken(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  secureRandomBytes(bytes.data(), bytes.size());
  return base64UrlEncode(bytes);
}

// 64 bytes are 21 full groups plus one byte: 84 + 2 = 86 characters.
std::string newCodeVerifier() { return randomUrlToken(64); }

std::string codeChallenge(std::string_view verifier) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return base64UrlEncode(digest);
}

}  // namespace orvane
