#!/usr/bin/env bash
# Sets everything up, builds, and starts Orvane.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec "${ORVANE_BUILD_DIR:-build}/host/orvane" "$@"
