#!/usr/bin/env bash
# Runs the engine; without a display a window run gets a virtual one. A
# console run (`console` or a script file) needs no display.
set -eu
exe="$1"; shift
shopt -s nocasematch
case "${1:-}" in
  console|*.zov|*.zox|*.zoz|*.zoc) exec "$exe" "$@" ;;
esac
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$exe" "$@"
fi
exec "$exe" "$@"
