#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in a build folder of their own, then runs each one for N seconds
# (default 60) from its seed corpus and dictionary, and prints a line of figures per target:
# executions, coverage (edges) and features. A crash, a leak or a broken property stops the run
# with the input that caused it saved in the work folder.
#   scripts/fuzz.sh [seconds] [target...]       (ORVANE_FUZZ_BUILD_DIR, default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
shift || true
BUILD_DIR=${ORVANE_FUZZ_BUILD_DIR:-build-fuzz}
ALL=(fuzz_statement fuzz_cycle_file fuzz_vault_files fuzz_json_import fuzz_json_text fuzz_cycle_file_key
  fuzz_loopback_target fuzz_token_answer)
TARGETS=("$@")
((${#TARGETS[@]})) || TARGETS=("${ALL[@]}")

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ introuvable" >&2; exit 1; }
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
SAN="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  "${LAUNCHER[@]}" -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" -DORVANE_BUILD_FUZZ=ON -DORVANE_BUILD_HOST=OFF \
  -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${TARGETS[@]}"

WORK="$BUILD_DIR/fuzz-work"
mkdir -p "$WORK"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
printf '%-22s %12s %8s %10s %s\n' target executions edges features result
status=0
for t in "${TARGETS[@]}"; do
  corpus="$WORK/$t"  # grows during the run; the seeds stay as they are in the tree
  mkdir -p "$corpus"
  log="$WORK/$t.log"
  result=ok
  if ! "$BUILD_DIR/tests/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -dict="tests/fuzz/$t.dict" -artifact_prefix="$WORK/$t-" "$corpus" "tests/fuzz/corpus/$t" \
    >"$log" 2>&1; then
    result="ÉCHEC (voir $log)"
    status=1
  fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  printf '%-22s %12s %8s %10s %s\n' "$t" "${execs:-?}" "${edges:-?}" "${features:-?}" "$result"
done
exit $status
