#include "vault/CycleFileReader.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "common/JsonText.h"
#include "common/Unicode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane {

namespace {

class Reader {
 public:
  // `sourced`: the batch's source is `text`, and the records' texts stay in it where they can.
  Reader(std::string_view text, TransactionBatch batch, bool sourced = false)
      : s_(text), batch_(std::move(batch)), sourced_(sourced) {}

  // Entries take a couple of hundred bytes of text each: room for about as many records, and for
  // their texts, which are less than half the file's.
  static void reserveFor(std::string_view text, TransactionBatch& batch, bool sourced) {
    batch.reserve(text.size() / 200 + 1, sourced ? 0 : text.size() / 2);
  }

  std::optional<std::vector<Transaction>> entries() {
    reserveFor(s_, batch_, sourced_);  // nothing to do for a batch made by cycleFileBatch
    skipSpace();
    if (!eat('[')) return std::nullopt;
    skipSpace();
    if (eat(']')) return finish();
    for (;;) {
      skipSpace();
      if (!record()) return std::nullopt;
      skipSpace();
      if (eat(',')) continue;
      if (eat(']')) return finish();
      return std::nullopt;
    }
  }

 private:
  std::optional<std::vector<Transaction>> finish() {
    skipSpace();
    if (pos_ != s_.size()) return std::nullopt;
    return batch_.finish();
  }

  bool record() {
    if (!eat('{')) return false;
    batch_.beginRecord();
    skipSpace();
    if (eat('}')) return true;
    for (;;) {
      skipSpace();
      std::string_view key;
      std::optional<Transaction::Field> f = knownName();
      if (f) {
        key = Transaction::fieldName(*f);
      } else {
        if (!name(key)) return false;
        f = Transaction::fieldNamed(key);
      }
      skipSpace();
      if (!eat(':')) return false;
      skipSpace();
      if (!member(key, f)) return false;
      skipSpace();
      if (eat(',')) continue;
      if (eat('}')) return true;
      return false;
    }
  }

  // The name of a known member, written as it is named (no escape), moved past; nothing
  // (unmoved) for any other name. The first letter tells the one or few names to compare.
  std::optional<Transaction::Field> knownName() {
    using F = Transaction::Field;
    if (s_.size() - pos_ < 16 || s_[pos_] != '"') return std::nullopt;
    const char* p = s_.data() + pos_;
    const auto is = [&]<size_t N>(const char(&quoted)[N], F f) -> std::optional<F> {
      // `quoted` is the name between its quotes: N - 1 bytes.
      if (!sameBytes(p, quoted)) return std::nullopt;
      pos_ += N - 1;
      return f;
    };
    switch (p[1]) {
      case 'i':
        return is("\"id\"", F::Id);
      case 'd':
        if (p[2] == 'a') return is("\"date\"", F::Date);
        if (p[3] == 's') return is("\"description\"", F::Description);
        return is("\"deletedAt\"", F::DeletedAt);
      case 'c':
        return is("\"cycle\"", F::Cycle);
      case 'm':
        return is("\"montant\"", F::Montant);
      case 'p':
        return is("\"panier\"", F::Panier);
      case 's':
        return is("\"sousCategorie\"", F::SousCategorie);
      case 'u':
        return is("\"updatedAt\"", F::UpdatedAt);
      case 'r':
        return is("\"reconciled\"", F::Reconciled);
      default:
        return std::nullopt;
    }
  }

  // Whether the N - 1 bytes at `p` are those of `literal` (4 to 16 of them), compared as two
  // words that may overlap, without a call.
  template <size_t N>
  static bool sameBytes(const char* p, const char (&literal)[N]) {
    constexpr size_t n = N - 1;
    static_assert(n >= 4 && n <= 16);
    using Word = std::conditional_t<(n >= 8), std::uint64_t, std::uint32_t>;
    constexpr size_t w = sizeof(Word);
    Word a;
    Word b;
    Word c;
    Word d;
    std::memcpy(&a, p, w);
    std::memcpy(&b, literal, w);
    std::memcpy(&c, p + n - w, w);
    std::memcpy(&d, literal + n - w, w);
    return a == b && c == d;
  }

  // A member's name: most often plain ASCII without escape, taken from the text as it stands;
  // any other is decoded into a scratch buffer.
  bool name(std::string_view& out) {
    if (pos_ >= s_.size() || s_[pos_] != '"') return false;
    size_t end = pos_ + 1;
    while (end < s_.size() && kPlainAscii[static_cast<unsigned char>(s_[end])]) ++end;
    if (end < s_.size() && s_[end] == '"') {
      out = s_.substr(pos_ + 1, end - pos_ - 1);
      pos_ = end + 1;
      return true;
    }
    key_.clear();
    if (!string(key_)) return false;
    out = key_;
    return true;
  }

  // Reads one member's value into the current record. A known member whose value has its type goes
  // to its slot directly (no JSON value on the way); any other goes through a JSON value.
  bool member(std::string_view key, std::optional<Transaction::Field> f) {
    using F = Transaction::Field;
    const char c = pos_ < s_.size() ? s_[pos_] : '\0';
    if (f == F::Montant && (c == '-' || isDigit(c))) {
      double amount = 0;
      if (!amountNumber(amount)) return false;
      batch_.setMontant(amount);
      return true;
    }
    if (f == F::Reconciled && (c == 't' || c == 'f')) {
      if (!literal(c == 't' ? "true" : "false")) return false;
      batch_.setReconciled(c == 't');
      return true;
    }
    if (f && f != F::Montant && f != F::Reconciled && c == '"') {
      if (sourced_) {
        // Nearly every text has no escape and stays where it lies; one with an escape is decoded.
        const size_t begin = pos_ + 1;
        if (plainString()) {
          batch_.setText(*f, begin, pos_ - 1 - begin);
          return true;
        }
        key_.clear();
        if (!string(key_)) return false;
        batch_.setOwnedText(*f, key_);
        return true;
      }
      std::string& texts = batch_.texts();
      const size_t at = texts.size();
      if (!string(texts)) return false;
      batch_.setText(*f, at, texts.size() - at);
      return true;
    }
    std::optional<Json> value = this->value();
    if (!value) return false;
    batch_.setMember(key, std::move(*value));
    return true;
  }

  std::optional<Json> value() {
    if (pos_ >= s_.size()) return std::nullopt;
    const char c = s_[pos_];
    if (c == '"') {
      std::string text;
      if (!string(text)) return std::nullopt;
      return Json(std::move(text));
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    if (literal("true")) return Json(true);
    if (literal("false")) return Json(false);
    if (literal("null")) return Json(nullptr);
    if (c == '{' || c == '[') {
      // Nested values are rare in entries: find their extent, then the generic reader.
      const size_t begin = pos_;
      if (!skipNested()) return std::nullopt;
      Result<Json> nested = parseJson(s_.substr(begin, pos_ - begin));
      if (!nested.ok()) return std::nullopt;
      return std::move(*nested);
    }
    return std::nullopt;
  }

  // A JSON number as a double, the value the generic reader's number gives as one: most amounts
  // have few digits and no exponent, and are then exact as a whole number scaled by a power of
  // ten that a double holds exactly, so one division rounds them as the full conversion does.
  bool amountNumber(double& out) {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const size_t begin = pos_;
    size_t p = pos_;
    const bool negative = s_[p] == '-';
    if (negative) ++p;
    std::uint64_t digits = 0;
    int count = 0;  // digits taken, leading zeros included
    int scale = 0;  // digits after the point
    const auto take = [&] {
      while (p < s_.size() && isDigit(s_[p]) && count < 16) {
        digits = digits * 10 + static_cast<std::uint64_t>(s_[p] - '0');
        ++count;
        ++p;
      }
    };
    const size_t intBegin = p;
    take();
    const size_t intDigits = p - intBegin;
    // A leading zero only alone, at least one digit, and nothing left over of the integral part.
    bool simple = intDigits > 0 && (intDigits == 1 || s_[intBegin] != '0') && (p >= s_.size() || !isDigit(s_[p]));
    if (simple && p < s_.size() && s_[p] == '.') {
      ++p;
      const size_t fracBegin = p;
      take();
      scale = static_cast<int>(p - fracBegin);
      simple = scale > 0 && (p >= s_.size() || !isDigit(s_[p]));
    }
    if (simple && p < s_.size() && (s_[p] == 'e' || s_[p] == 'E')) simple = false;
    if (simple && digits < (std::uint64_t{1} << 53)) {
      const double v = static_cast<double>(digits) / kPowersOfTen[scale];
      out = negative ? -v : v;
      pos_ = p;
      return true;
    }
    pos_ = begin;
    std::optional<Json> n = number();
    if (!n) return false;
    out = n->get<double>();
    return true;
  }

  // A JSON number, kept as the generic reader keeps it: a whole number without fraction or
  // exponent that fits stays an integer, anything else a double.
  std::optional<Json> number() {
    const size_t begin = pos_;
    if (s_[pos_] == '-') ++pos_;
    if (pos_ >= s_.size()) return std::nullopt;
    if (s_[pos_] == '0') {
      ++pos_;
    } else if (s_[pos_] >= '1' && s_[pos_] <= '9') {
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    } else {
      return std::nullopt;
    }
    bool integral = true;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      integral = false;
      ++pos_;
      if (pos_ >= s_.size() || !isDigit(s_[pos_])) return std::nullopt;
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (pos_ >= s_.size() || !isDigit(s_[pos_])) return std::nullopt;
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    }
    const char* first = s_.data() + begin;
    const char* last = s_.data() + pos_;
    if (integral) {
      if (*first == '-') {
        std::int64_t v = 0;
        if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last) {
          return v == 0 ? Json(-0.0) : Json(v);  // "-0" is negative zero, as the generic reader keeps it
        }
      } else {
        std::uint64_t v = 0;
        if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last) return Json(v);
      }
      return std::nullopt;  // out of range: leave it to the generic reader
    }
    double v = 0;
    auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return std::nullopt;
    return Json(v);
  }

  // A JSON string without escape, moved past; unmoved for any other (one with an escape, or
  // malformed).
  bool plainString() {
    const size_t start = pos_;
    ++pos_;  // the opening quote
    const unsigned high = skipPlain();
    if (pos_ < s_.size() && s_[pos_] == '"' &&
        ((high & 0x80) == 0 || isValidUtf8(s_.substr(start + 1, pos_ - start - 1)))) {
      ++pos_;
      return true;
    }
    pos_ = start;
    return false;
  }

  // A JSON string, decoded and appended to `out`. Bytes outside strings are ASCII by the grammar,
  // so checking the UTF-8 of the strings that hold other bytes checks the whole text.
  bool string(std::string& out) {
    if (!eat('"')) return false;
    const size_t begin = pos_;
    size_t run = pos_;
    unsigned high = 0;  // bit 7 of every byte passed, or'ed: tells of one above ASCII
    for (;;) {
      high |= skipPlain();
      if (pos_ >= s_.size()) return false;
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        if ((high & 0x80) != 0 && !isValidUtf8(s_.substr(begin, pos_ - begin))) return false;
        out.append(s_.data() + run, pos_ - run);
        ++pos_;
        return true;
      }
      if (c != '\\') return false;  // a control character
      out.append(s_.data() + run, pos_ - run);
      if (++pos_ >= s_.size()) return false;
      switch (s_[pos_++]) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!eat('\\') || !eat('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
      run = pos_;
    }
  }

  // Moves past the bytes that a string holds as they are (all but controls, '"' and '\\'), sixteen
  // at a time where the processor allows; gives the bytes passed, or'ed (0x80 set when one is above
  // ASCII).
  unsigned skipPlain() {
    unsigned high = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    while (pos_ + 16 <= s_.size()) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_.data() + pos_));
      // A byte is a control when it is at most 0x1F, unsigned: max(v, 0x1F) == 0x1F.
      const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                           _mm_cmpeq_epi8(_mm_max_epu8(v, lastControl), lastControl));
      const auto stops = static_cast<unsigned>(_mm_movemask_epi8(special));
      const auto highs = static_cast<unsigned>(_mm_movemask_epi8(v));
      if (stops != 0) {
        const int n = std::countr_zero(stops);
        if ((highs & ((1U << n) - 1)) != 0) high |= 0x80;
        pos_ += static_cast<size_t>(n);
        return high;
      }
      if (highs != 0) high |= 0x80;
      pos_ += 16;
    }
#endif
    while (pos_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (!kPlain[c]) break;
      high |= c;
      ++pos_;
    }
    return high;
  }

  bool hex4(std::uint32_t& out) {
    if (pos_ + 4 > s_.size()) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') {
        out |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        out |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        out |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  static void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Moves past one object or array, strings included; the generic reader checks it afterwards.
  // Refuses a value that, inside the file's array and record, goes deeper than the generic reader
  // takes, so that the generic reader gives its message for the file.
  bool skipNested() {
    constexpr int kFileLevels = 2;  // the file's array and the entry's object
    int depth = 0;
    std::string scratch;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '"') {
        scratch.clear();
        if (!string(scratch)) return false;
        continue;
      }
      ++pos_;
      if (c == '{' || c == '[') {
        if (++depth + kFileLevels > kMaxJsonDepth) return false;
      }
      if (c == '}' || c == ']') {
        if (--depth == 0) return true;
      }
    }
    return false;
  }

  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  bool eat(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void skipSpace() {
    while (pos_ < s_.size() && kSpace[static_cast<unsigned char>(s_[pos_])]) ++pos_;
  }

  static constexpr std::array<bool, 256> kSpace = [] {
    std::array<bool, 256> space{};
    for (char c : {' ', '\n', '\r', '\t'}) space[static_cast<unsigned char>(c)] = true;
    return space;
  }();

  // The bytes that a string holds as they are: all but controls, '"' and '\\'.
  static constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 256; ++c) plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
    return plain;
  }();
  // The same, ASCII only.
  static constexpr std::array<bool, 256> kPlainAscii = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
    return plain;
  }();

  std::string_view s_;
  size_t pos_ = 0;
  TransactionBatch batch_;
  bool sourced_;
  std::string key_;  // a member's name or a text that needed decoding
};

}  // namespace

std::optional<std::vector<Transaction>> readCycleFileFast(std::string_view text) {
  return readCycleFileFast(text, TransactionBatch());
}

std::optional<std::vector<Transaction>> readCycleFileFast(std::string_view text, TransactionBatch batch) {
  // The generic reader refuses malformed UTF-8 with its own message: the reader leaves such texts
  // to it, as it leaves anything it does not take.
  return Reader(text, std::move(batch)).entries();
}

std::optional<std::vector<Transaction>> readCycleFileFast(std::shared_ptr<const std::string> text,
                                                          TransactionBatch batch) {
  const std::string_view view = *text;
  batch.setSource(std::move(text));
  return Reader(view, std::move(batch), true).entries();
}

TransactionBatch cycleFileBatch(std::string_view text, bool sourced) {
  TransactionBatch batch;
  Reader::reserveFor(text, batch, sourced);
  return batch;
}

}  // namespace orvane
