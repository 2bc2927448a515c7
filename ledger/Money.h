// Money texts by the French conventions: "-1 234,50 €" (U+202F between digit groups, a decimal
// comma, a hyphen-minus for negatives, one ordinary space before the euro sign).
#pragma once

#include <string>

namespace orvane {

// Rounds to two decimals, halves away from zero, on the shortest decimal form of the number
// (1.005 gives "1,01 €"); negative zero and negatives that round to zero give "-0,00 €".
std::string formatMoney(double amount);

}  // namespace orvane
