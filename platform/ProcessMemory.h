// How the program's memory is allocated, set once at the start of each of its processes.
#pragma once

namespace orvane {

// One allocator arena for every thread of the process. The program's threads are few and seldom
// allocate at the same moment, but a vault's load reads and parses its files on short-lived helper
// threads: with an arena per thread, the memory those threads take goes back to the system once
// freed, and the next load faults it in again page by page. With one arena the freed memory stays
// at hand, and the process holds fewer, fuller heaps. Call first in main, before any thread starts.
void useOneAllocatorArena();

}  // namespace orvane
