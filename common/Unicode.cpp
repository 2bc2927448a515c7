#include "common/Unicode.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvane {

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

const icu::Normalizer2& nfdNormalizer() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
  return *n;  // ICU's own data: cannot fail once ICU is loaded
}

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string nfd(std::string_view text) {
  if (isAscii(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = nfdNormalizer().normalize(fromUtf8(text), status);
  return toUtf8(out);
}

std::string lowerCase(std::string_view text) {
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString s = fromUtf8(text);
  s.toLower(icu::Locale::getRoot());
  return toUtf8(s);
}

namespace {

std::string foldWithIcu(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString decomposed = nfdNormalizer().normalize(fromUtf8(text), status);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    if (c < 0x300 || c > 0x36F) kept.append(c);
    i += U16_LENGTH(c);
  }
  kept.toLower(icu::Locale::getRoot());
  return toUtf8(kept);
}

// The fold of each character U+00C0 … U+00FF (the accented letters of French and its neighbours,
// written C3 80 … C3 BF), made once by the general path.
const std::array<std::string, 64>& latinFolds() {
  static const std::array<std::string, 64> folds = [] {
    std::array<std::string, 64> out;
    for (size_t i = 0; i < out.size(); ++i) {
      const char letter[2] = {'\xC3', static_cast<char>(0x80 + i)};
      out[i] = foldWithIcu(std::string_view(letter, 2));
    }
    return out;
  }();
  return folds;
}

}  // namespace

std::string foldAccentsLower(std::string_view text) {
  if (isAscii(text)) return lowerCase(text);
  // A text of ASCII and U+00C0 … U+00FF only (nearly every French text) folds letter by letter:
  // what the general path does for these letters, without its conversions.
  const auto& folds = latinFolds();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    } else if (c == 0xC3 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      out += folds[static_cast<unsigned char>(text[++i]) & 0x3F];
    } else {
      return foldWithIcu(text);
    }
  }
  return out;
}

int compareFrench(std::string_view a, std::string_view b) {
  // One collator per thread: ICU collators are cheap to share only for const use, and a
  // thread-local copy keeps that promise without locks.
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("fr"), status));
    return c;
  }();
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                   icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

namespace {

#if defined(__x86_64__)

// Well-formed UTF-8 checked sixteen bytes at a time, after the lookup-table method of Keiser and
// Lemire ("Validating UTF-8 in less than one instruction per byte"): each byte's pair with the one
// before is classed by three table look-ups, whose common bits name an error; continuation bytes
// owed to a three- or four-byte lead are checked apart. Needs SSSE3 (pshufb, palignr).
__attribute__((target("ssse3"))) bool isValidUtf8Ssse3(const unsigned char* p, std::size_t n) {
  constexpr std::uint8_t kTooShort = 1 << 0;      // 11______ 0_______ or 11______ 11______
  constexpr std::uint8_t kTooLong = 1 << 1;       // 0_______ 10______
  constexpr std::uint8_t kOverlong3 = 1 << 2;     // 11100000 100_____
  constexpr std::uint8_t kTooLarge = 1 << 3;      // 11110100 1001____ or 11110100 101_____ or 11110101+ 10______
  constexpr std::uint8_t kSurrogate = 1 << 4;     // 11101101 101_____
  constexpr std::uint8_t kOverlong2 = 1 << 5;     // 1100000_ 10______
  constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // 11110101+ 1000____
  constexpr std::uint8_t kOverlong4 = 1 << 6;     // 11110000 1000____
  constexpr std::uint8_t kTwoConts = 1 << 7;      // 10______ 10______
  constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;
  const auto table = [](std::uint8_t a0, std::uint8_t a1, std::uint8_t a2, std::uint8_t a3, std::uint8_t a4,
                        std::uint8_t a5, std::uint8_t a6, std::uint8_t a7, std::uint8_t a8, std::uint8_t a9,
                        std::uint8_t a10, std::uint8_t a11, std::uint8_t a12, std::uint8_t a13, std::uint8_t a14,
                        std::uint8_t a15) {
    return _mm_setr_epi8(static_cast<char>(a0), static_cast<char>(a1), static_cast<char>(a2), static_cast<char>(a3),
                         static_cast<char>(a4), static_cast<char>(a5), static_cast<char>(a6), static_cast<char>(a7),
                         static_cast<char>(a8), static_cast<char>(a9), static_cast<char>(a10), static_cast<char>(a11),
                         static_cast<char>(a12), static_cast<char>(a13), static_cast<char>(a14),
                         static_cast<char>(a15));
  };
  const __m128i byte1High =
      table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts, kTwoConts,
            kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
            kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
  constexpr std::uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
  const __m128i byte1Low =
      table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge,
            kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge);
  constexpr std::uint8_t kCont1000 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
  constexpr std::uint8_t kCont1001 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
  constexpr std::uint8_t kCont101 = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
  const __m128i byte2High =
      table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kCont1000,
            kCont1001, kCont101, kCont101, kTooShort, kTooShort, kTooShort, kTooShort);
  const __m128i low4 = _mm_set1_epi8(0x0F);
  // The bytes that, last in a block, still owe continuation bytes to the next one.
  const __m128i incompleteAbove =
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                    static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  __m128i error = _mm_setzero_si128();
  __m128i prev = _mm_setzero_si128();
  __m128i prevIncomplete = _mm_setzero_si128();
  alignas(16) unsigned char tail[16];
  for (std::size_t i = 0; i < n; i += 16) {
    __m128i in;
    if (i + 16 <= n) {
      in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    } else {
      // The last bytes, padded with ASCII spaces (which end nothing and owe nothing).
      std::memset(tail, 0x20, sizeof tail);
      std::memcpy(tail, p + i, n - i);
      in = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
    }
    if (_mm_movemask_epi8(in) == 0) {
      // ASCII: only a sequence left unfinished before it is an error.
      error = _mm_or_si128(error, prevIncomplete);
      prev = in;
      prevIncomplete = _mm_setzero_si128();
      continue;
    }
    const __m128i prev1 = _mm_alignr_epi8(in, prev, 15);
    const __m128i b1h = _mm_shuffle_epi8(byte1High, _mm_and_si128(_mm_srli_epi16(prev1, 4), low4));
    const __m128i b1l = _mm_shuffle_epi8(byte1Low, _mm_and_si128(prev1, low4));
    const __m128i b2h = _mm_shuffle_epi8(byte2High, _mm_and_si128(_mm_srli_epi16(in, 4), low4));
    const __m128i special = _mm_and_si128(_mm_and_si128(b1h, b1l), b2h);
    const __m128i prev2 = _mm_alignr_epi8(in, prev, 14);
    const __m128i prev3 = _mm_alignr_epi8(in, prev, 13);
    // Only 111_____ (a third byte owed) and 1111____ (a fourth byte owed) reach 0x80 and above.
    const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m128i must23 = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
    error = _mm_or_si128(error, _mm_xor_si128(must23, special));
    prevIncomplete = _mm_subs_epu8(in, incompleteAbove);
    prev = in;
  }
  error = _mm_or_si128(error, prevIncomplete);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF;
}
#endif

}  // namespace

bool isValidUtf8(std::string_view text) {
  // Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
#if defined(__x86_64__)
  // Texts of some length (whole files) by blocks where the processor allows; short ones (a
  // string here and there) byte by byte, which costs less for them.
  static const bool blocks = __builtin_cpu_supports("ssse3");
  if (n >= 64 && blocks) return isValidUtf8Ssse3(p, n);
#endif
  std::size_t i = 0;
  while (i < n) {
    // ASCII runs sixteen bytes at a time where the processor allows, else eight.
#if defined(__SSE2__)
    while (i + 16 <= n) {
      const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
      if (high != 0) {
        i += static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(high)));
        break;
      }
      i += 16;
    }
#endif
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    auto cont = [&](std::size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) {
      if (!cont(1)) return false;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (!cont(1) || !cont(2)) return false;
      const unsigned char c1 = p[i + 1];
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) return false;
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (!cont(1) || !cont(2) || !cont(3)) return false;
      const unsigned char c1 = p[i + 1];
      if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

namespace {

unsigned char byteAt(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

bool isAsciiSpace(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

std::size_t spaceLengthAt(std::string_view text, std::size_t i) {
  if (i >= text.size()) return 0;
  const unsigned char c = byteAt(text, i);
  if (c < 0x80) return isAsciiSpace(c) ? 1 : 0;
  const std::size_t left = text.size() - i;
  if (c == 0xC2) return left >= 2 && byteAt(text, i + 1) == 0xA0 ? 2 : 0;
  if (left < 3) return 0;
  const unsigned char c1 = byteAt(text, i + 1);
  const unsigned char c2 = byteAt(text, i + 2);
  switch (c) {
    case 0xE1:  // U+1680
      return c1 == 0x9A && c2 == 0x80 ? 3 : 0;
    case 0xE2:
      if (c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
        return 3;                               // U+2000..200A, 2028, 2029, 202F
      return c1 == 0x81 && c2 == 0x9F ? 3 : 0;  // U+205F
    case 0xE3:                                  // U+3000
      return c1 == 0x80 && c2 == 0x80 ? 3 : 0;
    case 0xEF:  // U+FEFF
      return c1 == 0xBB && c2 == 0xBF ? 3 : 0;
    default:
      return 0;
  }
}

std::size_t spaceLengthBefore(std::string_view text, std::size_t end) {
  if (end == 0) return 0;
  const unsigned char last = byteAt(text, end - 1);
  if (last < 0x80) return isAsciiSpace(last) ? 1 : 0;
  if (end >= 2 && spaceLengthAt(text.substr(0, end), end - 2) == 2) return 2;
  if (end >= 3 && spaceLengthAt(text.substr(0, end), end - 3) == 3) return 3;
  return 0;
}

std::string_view trimJs(std::string_view text) {
  std::size_t begin = 0;
  while (std::size_t n = spaceLengthAt(text, begin)) begin += n;
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t n = spaceLengthBefore(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::string replaceInvalidUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t begin = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.data() + begin, static_cast<size_t>(i - begin));
    }
  }
  return out;
}

}  // namespace orvane
