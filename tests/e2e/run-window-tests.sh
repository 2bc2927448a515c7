#!/bin/sh
# Runs one window test file ($1) against the binary given as $2. Without an X display (a plain
# `ctest` outside scripts/test.sh) it starts a private Xvfb and D-Bus session for it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
test_file="$here/$1"
shift
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node "$test_file" "$@"
fi
exec node "$test_file" "$@"
