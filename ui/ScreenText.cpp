/*
 * Upper-cases the first code point of each word and copies every other byte unchanged, walking the
 * UTF-8 text with ICU's macros; each run that spaceLengthAt measures is copied as it is and makes
 * the next code point a word start.
 */
#include "ui/ScreenText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "common/Unicode.h"

namespace orvane {

std::string capitaliseWords(std::string_view text) {
  std::string out;
  bool wordStart = true;
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    if (const size_t space = spaceLengthAt(text, static_cast<size_t>(i))) {
      out.append(text.substr(static_cast<size_t>(i), space));
      i += static_cast<int32_t>(space);
      wordStart = true;
      continue;
    }
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    // A malformed sequence (c < 0) is copied as its raw bytes and still ends the word start, so
    // the letter right after it stays as written.
    if (!wordStart || c < 0) {
      out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    } else {
      char buf[U8_MAX_LENGTH];
      int32_t n = 0;
      UBool failed = false;
      U8_APPEND(buf, n, U8_MAX_LENGTH, u_toupper(c), failed);
      if (failed) {
        out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));  // kept as written
      } else {
        out.append(buf, static_cast<size_t>(n));
      }
    }
    wordStart = false;
  }
  return out;
}

}  // namespace orvane
