#include "ledger/Money.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace orvane {

namespace {

constexpr const char* kNarrowNoBreakSpace = "\u202F";

// Adds one unit at the last digit of a string of decimal digits.
void incrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      return;
    }
  }
  digits.insert(digits.begin(), '1');
}

// Appends a string of decimal digits with U+202F between groups of three.
void appendGrouped(std::string& out, std::string_view digits) {
  const size_t len = digits.size();
  for (size_t i = 0; i < len; ++i) {
    if (i > 0 && (len - i) % 3 == 0) out += kNarrowNoBreakSpace;
    out += digits[i];
  }
}

}  // namespace

std::string formatMoney(double amount) {
  const bool negative = std::signbit(amount);
  std::string out;
  if (negative) out += '-';
  if (std::isnan(amount)) return "NaN €";
  if (std::isinf(amount)) return out + "∞ €";

  std::string intPart = "0";
  std::string frac;
  if (amount != 0) {
    // Shortest round-trip digits: 0.D × 10^n.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(amount), std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos)) {
      if (c != '.') digits += c;
    }
    const int n = std::atoi(std::string(sci.substr(ePos + 1)).c_str()) + 1;
    const int k = static_cast<int>(digits.size());
    if (n <= 0) {
      frac = std::string(static_cast<size_t>(-n), '0') + digits;
    } else if (n >= k) {
      intPart = digits + std::string(static_cast<size_t>(n - k), '0');
    } else {
      intPart = digits.substr(0, static_cast<size_t>(n));
      frac = digits.substr(static_cast<size_t>(n));
    }
  }
  // Two decimals, halves away from zero (the sign is kept aside, so this works on the magnitude).
  std::string cents = (frac + "00").substr(0, 2);
  std::string whole = intPart + cents;
  if (frac.size() > 2 && frac[2] >= '5') incrementDigits(whole);
  intPart = whole.substr(0, whole.size() - 2);
  cents = whole.substr(whole.size() - 2);
  size_t firstNonZero = intPart.find_first_not_of('0');
  intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);

  appendGrouped(out, intPart);
  out += ',';
  out += cents;
  out += " €";
  return out;
}

std::string formatEuros(double amount) {
  if (std::isnan(amount)) return "NaN €";
  // Exact halves go up, as the interface's rounding of whole euros always did (-2.5 gives -2).
  const double down = std::floor(amount);
  const double rounded = amount - down >= 0.5 ? down + 1 : down;
  std::string out;
  if (rounded < 0 || std::signbit(amount)) out += '-';
  if (std::isinf(rounded)) return out + "∞ €";
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(rounded), std::chars_format::fixed, 0);
  appendGrouped(out, std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
  out += " €";
  return out;
}

std::string formatSignedEuros(double amount) {
  return (amount >= 0 ? std::string("+") : std::string("\u2212")) + formatEuros(std::fabs(amount));
}

}  // namespace orvane
