// Small text rules shared by the statement reader, the categoriser and the matcher. They follow
// the web platform's definitions, because statements and ledgers are shared with the page:
// "whitespace" is JavaScript's (String.prototype.trim and \s), "lower-casing" is Unicode default
// full lower-casing, amounts round on the stored double.
// Thread rules: pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/Unicode.h"

namespace orvane::statements {

// JavaScript's whitespace and trim over UTF-8 (common/Unicode.h).
using orvane::spaceLengthAt;
using orvane::spaceLengthBefore;
using orvane::trimJs;
// Whether the text is empty or only whitespace.
bool isBlank(std::string_view text);

// Unicode default lower-casing (JavaScript's toLowerCase), with a fast path for ASCII and Latin-1.
std::string lowerCaseText(std::string_view text);

// Rounds the stored double to two decimals, an exact half going away from zero:
// 1.005 (stored slightly below) gives 1.00, 0.125 gives 0.13, -0.125 gives -0.13.
double roundCents(double value);
// The rounded amount with exactly two decimals, "." as the decimal point and a leading "-" when
// the rounded amount is negative: -12.3 gives "-12.30".
std::string centsText(double value);

// Length of the text in UTF-16 code units (JavaScript's String.length).
std::size_t utf16Length(std::string_view text);

// The locale-aware order of the page (String.prototype.localeCompare(…, "fr")): negative, 0 or
// positive. Texts made only of the characters 0-9, a-z and "-" (dates, identifiers) compare
// by their bytes, which gives the collation's own order for them without calling it.
int compareLocaleText(std::string_view a, std::string_view b);

}  // namespace orvane::statements
