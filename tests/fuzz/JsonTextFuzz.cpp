// The JSON reader and the vault's JSON text writer: read, write, read keeps the value; writing
// twice gives the same text; the compact form reads back to the same value too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/JsonText.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Result<Json> read = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read.ok()) return 0;
  const std::string text = toJsonText(*read);
  const Result<Json> again = parseJson(text);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(*again == *read);
  FUZZ_CHECK(toJsonText(*again) == text);
  const Result<Json> compact = parseJson(toCompactJson(*read));
  FUZZ_CHECK(compact.ok());
  FUZZ_CHECK(*compact == *read);
  return 0;
}
