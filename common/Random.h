// Identifiers from the system's cryptographic random source (getrandom). Any thread.
#pragma once

#include <cstddef>
#include <string>

namespace orvane {

// Fills `out` with `size` random bytes from the kernel's cryptographic source.
void secureRandomBytes(void* out, std::size_t size);
// A random version-4 UUID in lower-case text form, 36 characters with hyphens.
std::string randomUuidV4();

}  // namespace orvane
