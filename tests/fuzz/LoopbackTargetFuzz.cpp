// The listener's extraction of the code and the state from a request target: each is a piece of
// the target, and holds no "&".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/LoopbackListener.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view target(reinterpret_cast<const char*>(data), size);
  if (const std::optional<std::string> code = loopbackCodeFromTarget(target)) {
    FUZZ_CHECK(target.find("code=" + *code) != std::string_view::npos);
    FUZZ_CHECK(code->find('&') == std::string::npos);
  }
  if (const std::optional<std::string> state = loopbackStateFromTarget(target)) {
    FUZZ_CHECK(target.find("state=" + *state) != std::string_view::npos);
    FUZZ_CHECK(state->find('&') == std::string::npos);
  }
  return 0;
}
