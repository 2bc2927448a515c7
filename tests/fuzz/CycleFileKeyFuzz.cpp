// The cycle file key of any label names one file inside the folder "cycles": never "/", "\",
// NUL, "." or "..", at most 200 bytes, the same key every time.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/FuzzCheck.h"
#include "vault/CycleFileKey.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view label(reinterpret_cast<const char*>(data), size);
  const std::string key = cycleFileKey(label);
  FUZZ_CHECK(key.size() <= 200);
  FUZZ_CHECK(key.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos);
  FUZZ_CHECK(key.empty() || key.find_first_not_of('.') != std::string::npos);
  FUZZ_CHECK(cycleFileKey(label) == key);
  return 0;
}
