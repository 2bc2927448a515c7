#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: unit, integration and the window tests, the
# latter under Xvfb in a private D-Bus session. Benchmarks are built and run briefly as a smoke test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${ORVANE_BUILD_DIR:-build}
cd "$BUILD_DIR"
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  ctest --output-on-failure -j"$(nproc)" --timeout 900
