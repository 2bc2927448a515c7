/*
 * Fills buffers from the kernel's getrandom, retrying interrupted and short reads until every byte
 * is written, and turns sixteen such bytes into a lower-case hyphenated version-4 UUID.
 */
#include "common/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace orvane {

void secureRandomBytes(void* out, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(out);
  while (size > 0) {
    const ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no random source: nothing safe can be made
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::string randomUuidV4() {
  std::uint8_t b[16];
  secureRandomBytes(b, sizeof b);
  // Forces the version nibble to 4 and the top two bits of byte 8 to 10, so 122 of the 128 bits
  // stay random.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 0xF];
  }
  return out;
}

}  // namespace orvane
