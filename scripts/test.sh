#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: unit, integration and the window tests, the
# latter under Xvfb in a private D-Bus session. Benchmarks are built and run briefly as a smoke test,
# and so are the fuzz targets (ORVANE_FUZZ_SECONDS each, default 20) when clang is there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${ORVANE_BUILD_DIR:-build}
(cd "$BUILD_DIR" && xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  ctest --output-on-failure -j"$(nproc)" --timeout 900)
if command -v clang++ >/dev/null; then bash scripts/fuzz.sh "${ORVANE_FUZZ_SECONDS:-20}"; fi
