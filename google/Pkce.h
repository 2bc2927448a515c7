// PKCE helpers of the Google sign-in (RFC 7636, method S256). Pure functions, any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvane {

// Standard Base64 of the bytes with "+" → "-", "/" → "_" and no trailing "=".
std::string base64UrlEncode(std::span<const std::uint8_t> bytes);
// base64UrlEncode of 64 bytes from the system's cryptographic source: 86 characters of A–Z, a–z,
// 0–9, "-" and "_".
std::string newCodeVerifier();
// base64UrlEncode of the SHA-256 digest of the verifier's UTF-8 bytes: 43 characters.
std::string codeChallenge(std::string_view verifier);
// base64UrlEncode of `size` random bytes; the sign-in's `state`.
std::string randomUrlToken(std::size_t size);

}  // namespace orvane
