#!/bin/sh
# Runs the window tests against the binary given as $1. Without an X display (a plain `ctest`
# outside scripts/test.sh) it starts a private Xvfb and D-Bus session for them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node "$here/window.test.mjs" "$@"
fi
exec node "$here/window.test.mjs" "$@"
