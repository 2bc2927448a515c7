// Money texts by the French conventions: "-1 234,50 €" (U+202F between digit groups, a decimal
// comma, a hyphen-minus for negatives, one ordinary space before the euro sign).
#pragma once

#include <string>

namespace orvane {

// Rounds to two decimals, halves away from zero, on the shortest decimal form of the number
// (1.005 gives "1,01 €"); negative zero and negatives that round to zero give "-0,00 €".
std::string formatMoney(double amount);

// Whole euros: rounded to an integer with exact halves up (towards positive infinity), grouped as
// above, then " €". A negative amount that rounds to zero keeps its minus: -0.4 gives "-0 €".
std::string formatEuros(double amount);
// "+" for an amount of 0 or more, else "−" (U+2212), then formatEuros of the absolute value:
// -40.2 gives "−40 €", 0 gives "+0 €", -0.3 gives "−0 €".
std::string formatSignedEuros(double amount);

}  // namespace orvane
