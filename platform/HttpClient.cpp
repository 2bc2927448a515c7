/*
 * Collects small HTTP helpers: a case-insensitive header lookup, and a default requestAll that
 * sends requests one after another through request(). It also holds three text codecs.
 * encodeUriComponent escapes all but letters, digits and -_.!~*'(). percentDecode reverses percent
 * escapes and checks the result is UTF-8. formUrlEncode builds form-urlencoded bodies.
 */
#include "platform/HttpClient.h"

#include <cctype>

#include "common/Unicode.h"

namespace orvane {

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Bytes are cast to unsigned char before tolower, because tolower of a negative value other
    // than EOF is undefined.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool isAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // The first header whose name matches wins; no match gives the empty string.
    if (equalsIgnoreCase(key, name)) return value;
  }
  return {};
}

std::vector<Result<HttpResponse>> HttpClient::requestAll(const std::vector<HttpRequest>& requests) {
  std::vector<Result<HttpResponse>> out;
  out.reserve(requests.size());
  // Requests run in order, so out[i] belongs to requests[i], and one failure does not stop the
  // rest.
  for (const auto& r : requests) out.push_back(request(r));
  return out;
}

std::string encodeUriComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isAsciiAlnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' ||
        c == '(' || c == ')') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // Example: a space (0x20) becomes %20 and the byte 0xC3 becomes %C3, always with uppercase
      // hex digits.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

Result<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Two characters must follow '%': for "a%4", i = 1 and i + 2 = 3 >= size 3, so the call fails.
    if (i + 2 >= text.size()) return Error(ErrorKind::Invalid, "URI malformed");
    const int h = hexValue(text[i + 1]);
    const int l = hexValue(text[i + 2]);
    if (h < 0 || l < 0) return Error(ErrorKind::Invalid, "URI malformed");
    // Example: "%41" gives 4 << 4 | 1 = 65, that is 'A', and i skips the two digits.
    out.push_back(static_cast<char>((h << 4) | l));
    i += 2;
  }
  // The decoded bytes must form valid UTF-8, so a lone "%C3" is rejected while "%C3%A9" passes.
  if (!isValidUtf8(out)) return Error(ErrorKind::Invalid, "URI malformed");
  return out;
}

namespace {

// The form-urlencoded serializer: alphanumerics and * - . _ stay, the space becomes "+", every
// other byte becomes %XX.
void appendFormComponent(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Unlike encodeUriComponent, this set also escapes ! ~ ' ( ) and turns the space into "+".
    if (isAsciiAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
}

}  // namespace

std::string formUrlEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [key, value] : fields) {
    // Pairs are joined by '&' and each key and value by '='; an empty vector gives the empty
    // string. Example: {"a b", "x&y"} gives "a+b=x%26y".
    if (!out.empty()) out.push_back('&');
    appendFormComponent(out, key);
    out.push_back('=');
    appendFormComponent(out, value);
  }
  return out;
}

}  // namespace orvane
