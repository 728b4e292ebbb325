#!/usr/bin/env bash
# Runs the engine; without a display a window run gets a virtual one. A
# console run (`console` or a script file) needs no display.
# KQ_OWN_DISPLAY=1 (the window tests): always a virtual display of its own,
# even when one is set, so that runs side by side never share a server, a
# pointer or a window stack.
set -eu
exe="$1"; shift
shopt -s nocasematch
case "${1:-}" in
  console|*.zov|*.zox|*.zoz|*.zoc) exec "$exe" "$@" ;;
esac
shopt -u nocasematch
if [ "${KQ_OWN_DISPLAY:-0}" = "1" ]; then
  unset DISPLAY XAUTHORITY WAYLAND_DISPLAY
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$exe" "$@"
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  # A window test then fails for want of a display (KQ_TEST_ALLOWSKIP=1 skips).
  [ "${KQ_OWN_DISPLAY:-0}" != "1" ] || echo "run-engine: no Xvfb for a virtual display" >&2
  exec "$exe" "$@"
fi

# The server picks a free display number itself (-displayfd) and writes it
# when it accepts connections: two runs starting at once cannot race for
# one number, as they can when the number is guessed from the lock files.
dir=$(mktemp -d "${TMPDIR:-/tmp}/kq_display.XXXXXX")
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
cookie=$(mcookie 2>/dev/null || od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server takes every cookie of its file, whatever display it names.
xauth -q -f "$dir/server" add :0 . "$cookie" 2>/dev/null
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -auth "$dir/server" 3>"$dir/display" >"$dir/log" 2>&1 &
server=$!
for _ in $(seq 1 300); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "run-engine: the virtual display did not start:" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  sleep 0.1
done
number=$(tr -dc '0-9' <"$dir/display")
if [ -z "$number" ]; then
  echo "run-engine: the virtual display gave no number" >&2
  exit 1
fi
xauth -q -f "$dir/client" add ":$number" . "$cookie" 2>/dev/null
set +e
DISPLAY=":$number" XAUTHORITY="$dir/client" SDL_VIDEODRIVER=x11 "$exe" "$@"
status=$?
set -e
exit $status
