#!/usr/bin/env bash
# Runs the engine; without a display the program gets a virtual one.
set -eu
exe="$1"; shift
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$exe" "$@"
fi
exec "$exe" "$@"
