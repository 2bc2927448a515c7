#include "statements/TextRules.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/Unicode.h"

namespace orvane::statements {

namespace {

bool isSimpleOrderText(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-')) return false;
  }
  return true;
}

}  // namespace

bool isBlank(std::string_view text) { return trimJs(text).empty(); }

namespace {

// The rounded number of cents of |value|, exact on the stored double.
double roundedCentsOfMagnitude(double magnitude) {
  const double p = magnitude * 100.0;
  if (p < 0.25) return 0;                             // below a quarter cent the exact product cannot reach a half
  const double err = std::fma(magnitude, 100.0, -p);  // exact: magnitude * 100 == p + err
  const double whole = std::floor(p);
  // (p - whole - 0.5) is exact here; adding err once gives a correctly signed result.
  const double fromHalf = (p - whole - 0.5) + err;
  return fromHalf >= 0 ? whole + 1 : whole;
}

}  // namespace

double roundCents(double value) {
  if (!std::isfinite(value)) return value;
  const double cents = roundedCentsOfMagnitude(std::fabs(value));
  return std::copysign(cents / 100.0, value);
}

std::string centsText(double value) {
  if (!std::isfinite(value)) return value != value ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
  const double cents = roundedCentsOfMagnitude(std::fabs(value));
  const bool negative = value < 0 && cents > 0;
  if (cents >= 9e15) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%s%.2f", negative ? "-" : "", cents / 100.0);
    return buf;
  }
  const auto n = static_cast<std::int64_t>(cents);
  char buf[32];
  char* p = buf;
  if (negative) *p++ = '-';
  p = std::to_chars(p, buf + sizeof buf, n / 100).ptr;
  const auto fraction = static_cast<int>(n % 100);
  *p++ = '.';
  *p++ = static_cast<char>('0' + fraction / 10);
  *p++ = static_cast<char>('0' + fraction % 10);
  return std::string(buf, p);
}

std::string lowerCaseText(std::string_view text) {
  // ASCII and Latin-1 (lead bytes C2 and C3) lower-case byte by byte: U+00C0..U+00DE but U+00D7
  // move by 0x20, everything else there is caseless or already lower case. Other texts go to ICU.
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 0x20);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < out.size()) {
      const auto next = static_cast<unsigned char>(out[i + 1]);
      if (c == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) out[i + 1] = static_cast<char>(next + 0x20);
      ++i;
    } else {
      return lowerCase(text);
    }
  }
  return out;
}

std::size_t utf16Length(std::string_view text) {
  std::size_t n = 0;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) != 0x80) ++n;  // a leading byte: one code point
    if (c >= 0xF0) ++n;           // a four-byte sequence is a surrogate pair
  }
  return n;
}

int compareLocaleText(std::string_view a, std::string_view b) {
  if (isSimpleOrderText(a) && isSimpleOrderText(b)) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return compareFrench(a, b);
}

}  // namespace orvane::statements
