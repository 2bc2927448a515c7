#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: unit, integration and the window tests, the
# latter under Xvfb in a private D-Bus session. Benchmarks are built and run briefly as a smoke test.
# Then every test runs once more in a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (ORVANE_SANITIZE, in build-asan; ORVANE_SANITIZE_PASS=0 skips it), the host's window tests
# included: only our binary is instrumented, the browser processes are WebKit's own. The screens'
# window tests (ui_*_window_test) run on the normal build only: they drive the page, whose host
# code the host's window tests already run under the sanitizers.
# Last, the fuzz targets run briefly (ORVANE_FUZZ_SECONDS each, default 10) when clang is there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${ORVANE_BUILD_DIR:-build}
(cd "$BUILD_DIR" && xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  ctest --output-on-failure -j"$(nproc)" --timeout 900)

if [ "${ORVANE_SANITIZE_PASS:-1}" = 1 ]; then
  SAN_DIR=${ORVANE_SANITIZE_BUILD_DIR:-build-asan}
  # -O1 and line tables only: a quicker build whose reports still name files and lines.
  cmake -S . -B "$SAN_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DORVANE_SANITIZE=ON -DORVANE_BUILD_BENCH=OFF \
    ${ORVANE_CMAKE_ARGS:-} >/dev/null
  cmake --build "$SAN_DIR" -j"$(nproc)"
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:detect_stack_use_after_return=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
  (cd "$SAN_DIR" && xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    ctest --output-on-failure -j"$(nproc)" --timeout 900 -E '^(format_check|ui_.*_window_test)$')
fi

if command -v clang++ >/dev/null; then bash scripts/fuzz.sh "${ORVANE_FUZZ_SECONDS:-10}"; fi
