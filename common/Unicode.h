// Unicode services over ICU, for the rules that fold, lower-case and compare texts.
// All functions take and give UTF-8; invalid sequences become U+FFFD. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

// Canonical decomposition (NFD).
std::string nfd(std::string_view text);
// Default (locale-independent) full lower-casing, as JavaScript's toLowerCase.
std::string lowerCase(std::string_view text);
// NFD, then the combining marks U+0300..U+036F dropped, then lower-cased: "Février" -> "fevrier".
std::string foldAccentsLower(std::string_view text);
// Byte length of the JavaScript whitespace character that starts at `i` (ASCII tab, line feed,
// vertical tab, form feed, carriage return, space; U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000, U+FEFF), or 0.
std::size_t spaceLengthAt(std::string_view text, std::size_t i);
// Byte length of the JavaScript whitespace character that ends at `end`, or 0.
std::size_t spaceLengthBefore(std::string_view text, std::size_t end);
// String.prototype.trim over UTF-8.
std::string_view trimJs(std::string_view text);
// Three-way comparison by the French collation (as JavaScript's a.localeCompare(b, "fr")).
int compareFrench(std::string_view a, std::string_view b);
// True when every byte sequence of `text` is well-formed UTF-8.
bool isValidUtf8(std::string_view text);
// The bytes as UTF-8 text: each ill-formed sequence (maximal subpart) becomes U+FFFD, as a
// UTF-8 text decoder does; valid text comes back unchanged.
std::string replaceInvalidUtf8(std::string_view bytes);

}  // namespace orvane
