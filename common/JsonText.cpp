#include "common/JsonText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvane {

void appendJsNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";  // what JSON.stringify writes for NaN and the infinities
    return;
  }
  if (value == 0) {
    out += '0';  // negative zero too
    return;
  }
  // Shortest round-trip digits in scientific form: d[.ddd]e±X.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  bool negative = false;
  if (sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  const size_t ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos)) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int exp10 = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
  // JavaScript's n: the value is 0.d1d2...dk × 10^n.
  const int k = static_cast<int>(digits.size());
  const int n = exp10 + 1;
  if (negative) out += '-';
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<size_t>(n));
    out += '.';
    out.append(digits, static_cast<size_t>(n), std::string::npos);
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += 'e';
    const int e = n - 1;
    out += e < 0 ? '-' : '+';
    out += std::to_string(std::abs(e));
  }
}

std::string jsNumber(double value) {
  std::string out;
  appendJsNumber(out, value);
  return out;
}

void appendJsonString(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  size_t runStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + runStart, i - runStart);
    runStart = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(text.data() + runStart, text.size() - runStart);
  out += '"';
}

namespace {

void indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }

void appendScalar(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      out += "null";
      break;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      appendJsNumber(out, static_cast<double>(value.get<std::int64_t>()));
      break;
    case Json::value_t::number_unsigned:
      appendJsNumber(out, static_cast<double>(value.get<std::uint64_t>()));
      break;
    case Json::value_t::number_float:
      appendJsNumber(out, value.get<double>());
      break;
    case Json::value_t::string:
      appendJsonString(out, value.get_ref<const std::string&>());
      break;
    default:
      out += "null";
      break;  // binary and discarded values have no JSON text
  }
}

// Writes a value with an explicit stack of the open containers, so that the depth of the value
// costs heap, not the thread's stack. `pretty`: the vault's layout; otherwise the compact form.
void appendValue(std::string& out, const Json& value, int depth, bool pretty) {
  struct Open {
    const Json* container;
    Json::const_iterator next;
  };
  std::vector<Open> open;
  const Json* current = &value;
  while (current != nullptr) {
    if (current->is_structured() && !current->empty()) {
      out += current->is_array() ? '[' : '{';
      if (pretty) out += '\n';
      open.push_back({current, current->cbegin()});
    } else if (current->is_array()) {
      out += "[]";
    } else if (current->is_object()) {
      out += "{}";
    } else {
      appendScalar(out, *current);
    }
    // The next value to write: the next element of the innermost open container, closing the
    // containers that have none left.
    current = nullptr;
    while (!open.empty()) {
      Open& top = open.back();
      const int level = depth + static_cast<int>(open.size());
      if (top.next != top.container->cend()) {
        if (top.next != top.container->cbegin()) out += pretty ? ",\n" : ",";
        if (pretty) indent(out, level);
        if (top.container->is_object()) {
          appendJsonString(out, top.next.key());
          out += pretty ? ": " : ":";
        }
        current = &*top.next;
        ++top.next;
        break;
      }
      if (pretty) {
        out += '\n';
        indent(out, level - 1);
      }
      out += top.container->is_array() ? ']' : '}';
      open.pop_back();
    }
  }
}

}  // namespace

void appendJsonText(std::string& out, const Json& value, int depth) { appendValue(out, value, depth, true); }

std::string toJsonText(const Json& value) {
  std::string out;
  appendJsonText(out, value, 0);
  return out;
}

std::string toCompactJson(const Json& value) {
  std::string out;
  appendValue(out, value, 0, false);
  return out;
}

namespace {

// Builds the value as the library's own reader does, with two changes: a text nested deeper than
// kMaxJsonDepth is refused (every other part of the program may then walk a value's depth freely),
// and "-0" reads as negative zero, as JavaScript reads it (the library reads it as the integer 0).
class LimitedReader {
 public:
  using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

  explicit LimitedReader(Json& result) : dom_(result, true) {}

  bool tooDeep() const { return tooDeep_; }

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(Json::number_integer_t value) {
    // A negative whole number reads here, a positive one as number_unsigned: 0 here is "-0".
    if (value == 0) return dom_.number_float(-0.0, "-0");
    return dom_.number_integer(value);
  }
  bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) { return dom_.number_float(value, text); }
  bool string(Json::string_t& value) { return dom_.string(value); }
  bool binary(Json::binary_t& value) { return dom_.binary(value); }
  bool start_object(std::size_t count) { return enter() && dom_.start_object(count); }
  bool key(Json::string_t& value) { return dom_.key(value); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t count) { return enter() && dom_.start_array(count); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& ex) {
    errorAt_ = position;
    return dom_.parse_error(position, token, ex);
  }
  // The count of characters read when the text turned out not to be JSON (0: no such error).
  std::size_t errorAt() const { return errorAt_; }

 private:
  bool enter() {
    if (++depth_ <= kMaxJsonDepth) return true;
    tooDeep_ = true;
    return false;
  }

  Dom dom_;
  int depth_ = 0;
  bool tooDeep_ = false;
  std::size_t errorAt_ = 0;
};

// Where a text stops being JSON, in the person's terms, to follow "JSON invalide": " à la ligne 2,
// colonne 7" (the column counts bytes from 1, as the reader does), or why when it is at the end.
std::string errorPlace(std::string_view text, std::size_t charsRead) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return " : texte vide";
  const std::size_t at = std::min(charsRead == 0 ? 0 : charsRead - 1, text.size());
  if (at == text.size()) return " : le texte s’arrête trop tôt";
  const std::string_view before = text.substr(0, at);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lastBreak = before.rfind('\n');
  const std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
  return " à la ligne " + std::to_string(line) + ", colonne " + std::to_string(at - lineStart + 1);
}

}  // namespace

Result<Json> parseJson(std::string_view text, std::string_view source) {
  Json result;
  LimitedReader reader(result);
  try {
    const bool read = Json::sax_parse(text.begin(), text.end(), &reader);
    if (reader.tooDeep()) {
      const std::string limit = std::to_string(kMaxJsonDepth);
      if (source.empty())
        return Error(ErrorKind::Invalid, "Données JSON imbriquées sur plus de " + limit + " niveaux.");
      return Error(ErrorKind::Invalid, "Fichier « " + std::string(source) +
                                           " » illisible : données JSON imbriquées sur plus de " + limit + " niveaux.");
    }
    if (!read) return Error(ErrorKind::Invalid, "JSON illisible.");
    return result;
  } catch (const Json::exception& e) {
    if (reader.errorAt() == 0) return Error(ErrorKind::Invalid, e.what());
    const std::string place = errorPlace(text, reader.errorAt());
    if (source.empty()) return Error(ErrorKind::Invalid, "JSON invalide" + place + ".");
    return Error(ErrorKind::Invalid, "Fichier « " + std::string(source) + " » illisible : JSON invalide" + place + ".");
  }
}

}  // namespace orvane
