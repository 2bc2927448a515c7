/*
 * Derives a file key from a cycle label: plainKey folds it, then turns "four digits, white space,
 * month word" into "YYYY-MM" or else replaces each run of white space with one hyphen.
 * cycleFileKey then replaces separators and NUL, cuts to kMaxKeyBytes on a UTF-8 boundary and
 * turns a key of dots into hyphens. Code points carry their byte ranges so matching works per
 * character while output slices the folded bytes.
 */
#include "vault/CycleFileKey.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <vector>

#include "common/Unicode.h"
#include "ledger/Cycle.h"

namespace orvane {

namespace {

// One code point and its byte range [begin, end) in the decoded text.
struct CodePoint {
  UChar32 c;
  size_t begin;
  size_t end;
};

std::vector<CodePoint> decode(std::string_view text) {
  std::vector<CodePoint> out;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t begin = i;
    UChar32 c;
    // Advances past at least one byte even on ill-formed input, so the loop ends.
    U8_NEXT(s, i, length, c);
    out.push_back({c, static_cast<size_t>(begin), static_cast<size_t>(i)});
  }
  return out;
}

// White space as a JavaScript regular expression's \s reads it.
bool isJsSpace(UChar32 c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool isDigit(UChar32 c) { return c >= '0' && c <= '9'; }
// The c >= 0 test keeps out the negative value that ill-formed bytes decode to.
bool isLetter(UChar32 c) { return c >= 0 && (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }

// The month number (1..12) of a folded month word, 0 for none.
int monthNumber(std::string_view folded) {
  for (size_t i = 0; i < kFrenchMonths.size(); ++i) {
    if (foldAccentsLower(kFrenchMonths[i]) == folded) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string plainKey(std::string_view label) {
  const std::string folded = foldAccentsLower(label);
  const std::vector<CodePoint> cps = decode(folded);
  // "four digits, white space, letters": the first place where it matches decides.
  for (size_t start = 0; start + 4 < cps.size(); ++start) {
    bool digits = true;
    for (size_t k = 0; k < 4; ++k) digits = digits && isDigit(cps[start + k].c);
    if (!digits) continue;
    size_t i = start + 4;
    while (i < cps.size() && isJsSpace(cps[i].c)) ++i;
    if (i == start + 4) continue;
    const size_t lettersBegin = i;
    while (i < cps.size() && isLetter(cps[i].c)) ++i;
    if (i == lettersBegin) continue;
    // The word runs from the first letter's first byte to the last letter's end byte.
    const std::string_view word(folded.data() + cps[lettersBegin].begin, cps[i - 1].end - cps[lettersBegin].begin);
    const int month = monthNumber(word);
    // A word that is not a month ends the search; no later place is tried.
    if (month == 0) break;
    char buf[8];
    std::snprintf(buf, sizeof buf, "-%02d", month);
    // The four digits are ASCII, so four bytes; the rest of the label is dropped.
    return folded.substr(cps[start].begin, 4) + buf;
  }
  std::string out;
  bool inSpace = false;
  for (const CodePoint& cp : cps) {
    if (isJsSpace(cp.c)) {
      // Leading and trailing runs give hyphens too: " a  b " gives "-a-b-".
      if (!inSpace) out += '-';
      inSpace = true;
      continue;
    }
    inSpace = false;
    out.append(folded, cp.begin, cp.end - cp.begin);
  }
  return out;
}

constexpr size_t kMaxKeyBytes = 200;

}  // namespace

std::string cycleFileKey(std::string_view label) {
  std::string key = plainKey(label);
  for (char& c : key) {
    // Byte by byte is enough: these ASCII bytes never occur inside a multi-byte sequence.
    if (c == '/' || c == '\\' || c == '\0') c = '-';
  }
  if (key.size() > kMaxKeyBytes) {
    size_t cut = kMaxKeyBytes;
    while (cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) --cut;
    key.resize(cut);
  }
  // After the cut: a key of dots only ("." and ".." name folders, not files) becomes hyphens.
  if (!key.empty() && key.find_first_not_of('.') == std::string::npos) key.assign(key.size(), '-');
  return key;
}

}  // namespace orvane
