// The benchmarks' entry point: Google Benchmark's own, after the process settings the program's
// processes start with, so that what is measured allocates as the program does.
#include <benchmark/benchmark.h>

#include "platform/ProcessMemory.h"

int main(int argc, char** argv) {
  orvane::useOneAllocatorArena();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
