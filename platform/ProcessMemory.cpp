/*
 * On glibc, caps malloc at one arena; elsewhere it does nothing.
 */
#include "platform/ProcessMemory.h"

#include <malloc.h>

namespace orvane {

void useOneAllocatorArena() {
#if defined(__GLIBC__)
  ::mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace orvane
