#include "vault/CycleFileReader.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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
  Reader(std::string_view text, TransactionBatch batch, bool sourced = false, Utf8Text utf8 = Utf8Text::Unchecked)
      : s_(text), batch_(std::move(batch)), sourced_(sourced), checkUtf8_(utf8 == Utf8Text::Unchecked) {}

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
    // Bytes outside strings are ASCII by the grammar, so a text whose strings hold a byte above
    // ASCII is checked whole, once (unless it was before): the same answer as checking each such
    // string, for less.
    if (checkUtf8_ && (high_ & 0x80) != 0 && !isValidUtf8(s_)) return std::nullopt;
    return batch_.finish();
  }

  // A record is gathered apart while its members are known ones, each once, of their proper types
  // and with texts that stay where they lie; at the first other one, what was gathered goes to the
  // batch and the rest of the record follows it there member by member.
  bool record() {
    if (!eat('{')) return false;
    plain_ = TransactionBatch::PlainRecord();
    gathering_ = true;
    skipSpace();
    if (eat('}')) return endRecord();
    for (;;) {
      skipSpace();
      std::string_view key;  // left empty for a known name taken as it is
      std::optional<Transaction::Field> f = knownName();
      if (!f) {
        if (!name(key)) return false;
        f = Transaction::fieldNamed(key);
      }
      if (!nameSeparator()) return false;
      if (!member(key, f)) return false;
      if (nextMemberLine()) continue;
      skipSpace();
      if (eat(',')) continue;
      if (eat('}')) return endRecord();
      return false;
    }
  }

  // The separators that the vault's own writer puts between a name and its value (": "), and
  // between the members of an entry (a comma, a line break and an indentation of four spaces), are
  // passed at once; any other layout goes the general way.
  bool nameSeparator() {
    if (s_.size() - pos_ >= 3 && s_[pos_] == ':' && s_[pos_ + 1] == ' ' &&
        !kSpace[static_cast<unsigned char>(s_[pos_ + 2])]) {
      pos_ += 2;
      return true;
    }
    skipSpace();
    if (!eat(':')) return false;
    skipSpace();
    return true;
  }
  bool nextMemberLine() {
    if (s_.size() - pos_ < 8) return false;
    std::uint64_t word;
    std::memcpy(&word, s_.data() + pos_, 8);
    // ",\n    \"" in the first seven bytes, the lowest first, whatever the eighth.
    constexpr std::uint64_t kLine = 0x0022'2020'2020'0A2CULL;
    if ((word & 0x00FF'FFFF'FFFF'FFFFULL) != kLine) return false;
    pos_ += 6;  // onto the name's opening quote
    return true;
  }

  bool endRecord() {
    if (gathering_) batch_.addRecord(plain_);
    return true;
  }

  // Whether the member `f` goes to the record gathered apart (taken as its next one); else the
  // record is in the batch, where the member is to be set.
  bool gather(Transaction::Field f) {
    if (gathering_ && !plain_.has(f)) {
      plain_.append(f);
      return true;
    }
    toBatch();
    return false;
  }

  // Whether the text member `f` at [at, at + size) goes to the record gathered apart.
  bool gatherText(Transaction::Field f, size_t at, size_t size) {
    if (at + size > std::numeric_limits<std::uint32_t>::max() || !gather(f)) {
      toBatch();
      return false;
    }
    plain_.at[static_cast<size_t>(f)] = static_cast<std::uint32_t>(at);
    plain_.size[static_cast<size_t>(f)] = static_cast<std::uint32_t>(size);
    return true;
  }

  // Moves the record gathered so far to the batch, members in order.
  void toBatch() {
    if (!gathering_) return;
    gathering_ = false;
    batch_.beginRecord();
    for (size_t i = 0; i < plain_.count; ++i) {
      const auto f = static_cast<Transaction::Field>(plain_.order[i]);
      if (f == Transaction::Field::Montant) {
        batch_.setMontant(plain_.montant);
      } else if (f == Transaction::Field::Reconciled) {
        batch_.setReconciled(plain_.reconciled);
      } else {
        batch_.setText(f, plain_.at[static_cast<size_t>(f)], plain_.size[static_cast<size_t>(f)]);
      }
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
  // to its slot directly (no JSON value on the way); any other goes through a JSON value. `key` is
  // the member's name, or empty for a known one (named by `f`).
  bool member(std::string_view key, std::optional<Transaction::Field> f) {
    using F = Transaction::Field;
    const char c = pos_ < s_.size() ? s_[pos_] : '\0';
    if (f == F::Montant && (c == '-' || isDigit(c))) {
      double amount = 0;
      if (!amountNumber(amount)) return false;
      if (gather(F::Montant)) {
        plain_.montant = amount;
      } else {
        batch_.setMontant(amount);
      }
      return true;
    }
    if (f == F::Reconciled && (c == 't' || c == 'f')) {
      if (!literal(c == 't' ? "true" : "false")) return false;
      if (gather(F::Reconciled)) {
        plain_.reconciled = c == 't';
      } else {
        batch_.setReconciled(c == 't');
      }
      return true;
    }
    if (f && f != F::Montant && f != F::Reconciled && c == '"') {
      if (sourced_) {
        // Nearly every text has no escape and stays where it lies; one with an escape is decoded.
        const size_t begin = pos_ + 1;
        if (plainString()) {
          if (!gatherText(*f, begin, pos_ - 1 - begin)) batch_.setText(*f, begin, pos_ - 1 - begin);
          return true;
        }
        key_.clear();
        if (!string(key_)) return false;
        toBatch();
        batch_.setOwnedText(*f, key_);
        return true;
      }
      std::string& texts = batch_.texts();
      const size_t at = texts.size();
      if (!string(texts)) return false;
      if (!gatherText(*f, at, texts.size() - at)) batch_.setText(*f, at, texts.size() - at);
      return true;
    }
    std::optional<Json> value = this->value();
    if (!value) return false;
    toBatch();
    batch_.setMember(key.empty() && f ? Transaction::fieldName(*f) : key, std::move(*value));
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
  // ten that a double holds exactly, so one division rounds them as the full conversion does. Any
  // other with a fraction or an exponent goes to the full conversion, once its extent is known.
  bool amountNumber(double& out) {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const size_t begin = pos_;
    const char* text = s_.data();
    const size_t size = s_.size();
    size_t p = pos_;
    const bool negative = text[p] == '-';
    if (negative) ++p;
    std::uint64_t digits = 0;
    size_t count = 0;  // digits passed, leading zeros included
    const auto take = [&] {
      for (; p < size && isDigit(text[p]); ++p, ++count) {
        if (count < 16) digits = digits * 10 + static_cast<std::uint64_t>(text[p] - '0');
      }
    };
    const size_t intBegin = p;
    take();
    const size_t intDigits = p - intBegin;
    // At least one digit, and a leading zero only alone.
    if (intDigits == 0 || (intDigits > 1 && text[intBegin] == '0')) return false;
    size_t scale = 0;  // digits after the point
    if (p < size && text[p] == '.') {
      ++p;
      const size_t fracBegin = p;
      take();
      scale = p - fracBegin;
      if (scale == 0) return false;
    }
    if (p < size && (text[p] == 'e' || text[p] == 'E')) {
      ++p;
      if (p < size && (text[p] == '+' || text[p] == '-')) ++p;
      const size_t expBegin = p;
      while (p < size && isDigit(text[p])) ++p;
      if (p == expBegin) return false;
      pos_ = p;
      return toDouble(begin, out);
    }
    if (count <= 16 && digits < (std::uint64_t{1} << 53)) {
      const double v = static_cast<double>(digits) / kPowersOfTen[scale];
      out = negative ? -v : v;
      pos_ = p;
      return true;
    }
    if (scale > 0) {
      pos_ = p;
      return toDouble(begin, out);
    }
    // A whole number of many digits: as the generic reader keeps it.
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
    bool integral = true;
    if (!numberExtent(integral)) return std::nullopt;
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
    if (!toDouble(begin, v)) return std::nullopt;
    return Json(v);
  }

  // Moves past a JSON number (the grammar's), telling whether it is written without fraction or
  // exponent; false (moved anywhere) when there is none.
  bool numberExtent(bool& integral) {
    if (s_[pos_] == '-') ++pos_;
    if (pos_ >= s_.size()) return false;
    if (s_[pos_] == '0') {
      ++pos_;
    } else if (s_[pos_] >= '1' && s_[pos_] <= '9') {
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    } else {
      return false;
    }
    integral = true;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      integral = false;
      ++pos_;
      if (pos_ >= s_.size() || !isDigit(s_[pos_])) return false;
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (pos_ >= s_.size() || !isDigit(s_[pos_])) return false;
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    }
    return true;
  }

  // The number written from `begin` to the current place, as the nearest double; false for one
  // out of a double's range.
  bool toDouble(size_t begin, double& out) const {
    const char* last = s_.data() + pos_;
    auto r = std::from_chars(s_.data() + begin, last, out);
    return r.ec == std::errc() && r.ptr == last && std::isfinite(out);
  }

  // A JSON string without escape, moved past; unmoved for any other (one with an escape, or
  // malformed).
  bool plainString() {
    const size_t start = pos_;
    ++pos_;  // the opening quote
    const unsigned high = skipPlain();
    if (pos_ < s_.size() && s_[pos_] == '"') {
      high_ |= high;
      ++pos_;
      return true;
    }
    pos_ = start;
    return false;
  }

  // A JSON string, decoded and appended to `out`. Its bytes' UTF-8 is checked with the whole
  // text's, at the end.
  bool string(std::string& out) {
    if (!eat('"')) return false;
    size_t run = pos_;
    for (;;) {
      high_ |= skipPlain();
      if (pos_ >= s_.size()) return false;
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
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
  bool checkUtf8_;
  TransactionBatch::PlainRecord plain_;  // the record being read, while it is gathered apart
  bool gathering_ = false;
  std::string key_;    // a member's name or a text that needed decoding
  unsigned high_ = 0;  // every string byte read, or'ed: bit 7 tells of one above ASCII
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
                                                          TransactionBatch batch, Utf8Text utf8) {
  const std::string_view view = *text;
  batch.setSource(std::move(text));
  return Reader(view, std::move(batch), true, utf8).entries();
}

TransactionBatch cycleFileBatch(std::string_view text, bool sourced) {
  TransactionBatch batch;
  Reader::reserveFor(text, batch, sourced);
  return batch;
}

}  // namespace orvane
