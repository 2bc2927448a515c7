#include "vault/CycleFileReader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "common/JsonText.h"
#include "common/Unicode.h"

namespace orvane {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  std::optional<std::vector<Transaction>> entries() {
    std::vector<Transaction> out;
    skipSpace();
    if (!eat('[')) return std::nullopt;
    skipSpace();
    if (eat(']')) return finish(std::move(out));
    for (;;) {
      skipSpace();
      std::optional<Transaction> t = record();
      if (!t) return std::nullopt;
      out.push_back(std::move(*t));
      skipSpace();
      if (eat(',')) continue;
      if (eat(']')) return finish(std::move(out));
      return std::nullopt;
    }
  }

 private:
  std::optional<std::vector<Transaction>> finish(std::vector<Transaction> out) {
    skipSpace();
    if (pos_ != s_.size()) return std::nullopt;
    return out;
  }

  std::optional<Transaction> record() {
    if (!eat('{')) return std::nullopt;
    Transaction t;
    skipSpace();
    if (eat('}')) return t;
    std::string key;
    for (;;) {
      skipSpace();
      if (!string(key)) return std::nullopt;
      skipSpace();
      if (!eat(':')) return std::nullopt;
      skipSpace();
      if (!member(t, key)) return std::nullopt;
      skipSpace();
      if (eat(',')) continue;
      if (eat('}')) return t;
      return std::nullopt;
    }
  }

  // Reads one member's value into the record. A known member whose value has its type goes to
  // its slot directly (no JSON value on the way); any other goes through a JSON value.
  bool member(Transaction& t, const std::string& key) {
    using F = Transaction::Field;
    const std::optional<F> f = Transaction::fieldNamed(key);
    const char c = pos_ < s_.size() ? s_[pos_] : '\0';
    if (f == F::Montant && (c == '-' || isDigit(c))) {
      std::optional<Json> n = number();
      if (!n) return false;
      t.setMontant(n->get<double>());
      return true;
    }
    if (f == F::Reconciled && (c == 't' || c == 'f')) {
      if (!literal(c == 't' ? "true" : "false")) return false;
      t.setReconciled(c == 't');
      return true;
    }
    if (f && f != F::Montant && f != F::Reconciled && c == '"') {
      std::string text;
      if (!string(text)) return false;
      t.setText(*f, std::move(text));
      return true;
    }
    std::optional<Json> value = this->value();
    if (!value) return false;
    t.setMember(key, std::move(*value));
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

  // A JSON string. Bytes outside strings are ASCII by the grammar, so checking the UTF-8 of the
  // strings that hold other bytes checks the whole text.
  bool string(std::string& out) {
    out.clear();
    if (!eat('"')) return false;
    const size_t begin = pos_;
    size_t run = pos_;
    unsigned char high = 0;  // every byte of the string or'ed: bit 7 tells of one above ASCII
    while (pos_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (kPlain[c]) {
        high |= c;
        ++pos_;
        continue;
      }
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
    return false;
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
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t')) ++pos_;
  }

  // The bytes that a string holds as they are: all but controls, '"' and '\\'.
  static constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 256; ++c) plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
    return plain;
  }();

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<std::vector<Transaction>> readCycleFileFast(std::string_view text) {
  // The generic reader refuses malformed UTF-8 with its own message: the reader leaves such texts
  // to it, as it leaves anything it does not take.
  return Reader(text).entries();
}

}  // namespace orvane
