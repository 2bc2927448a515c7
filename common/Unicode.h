// Unicode services over ICU, for the rules that fold, lower-case and compare texts.
// All functions take and give UTF-8; invalid sequences become U+FFFD. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace orvane {

// Canonical decomposition (NFD).
std::string nfd(std::string_view text);
// Default (locale-independent) full lower-casing, as JavaScript's toLowerCase.
std::string lowerCase(std::string_view text);
// NFD, then the combining marks U+0300..U+036F dropped, then lower-cased: "Février" -> "fevrier".
std::string foldAccentsLower(std::string_view text);
// Three-way comparison by the French collation (as JavaScript's a.localeCompare(b, "fr")).
int compareFrench(std::string_view a, std::string_view b);
// True when every byte sequence of `text` is well-formed UTF-8.
bool isValidUtf8(std::string_view text);
// The bytes as UTF-8 text: each ill-formed sequence (maximal subpart) becomes U+FFFD, as a
// UTF-8 text decoder does; valid text comes back unchanged.
std::string replaceInvalidUtf8(std::string_view bytes);

}  // namespace orvane
