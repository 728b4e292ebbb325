#!/usr/bin/env bash
# A window test that can get no display fails instead of skipping (CTest
# counts a skip as a pass), and skips only with KQ_TEST_ALLOWSKIP=1. $1 is
# a window test, $2 one of its tests; it runs as CTest runs it, through
# run-engine.sh, with no display set and no Xvfb on the path.
set -u
exe=$1
filter=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
nowhere=$(mktemp -d)
trap 'rmdir "$nowhere"' EXIT
fails=0

expect() { # expect <status> <output pattern> <case> [VAR=value]
    local out status
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u KQ_TEST_ALLOWSKIP KQ_OWN_DISPLAY=1 PATH="$nowhere" ${4:+"$4"} \
        "$BASH" "$root/scripts/run-engine.sh" "$exe" --gtest_filter="$filter" 2>&1)
    status=$?
    if [ "$status" != "$1" ] || ! grep -q -- "$2" <<<"$out"; then
        printf 'case %s: status %s, output:\n%s\nwanted status %s and a line with: %s\n' "$3" "$status" "$out" "$1" "$2"
        fails=$((fails + 1))
    fi
}

expect 1 'no display (KQ_TEST_ALLOWSKIP=1 skips)' "no display fails"
expect 0 '\[  SKIPPED \] 1 test' "no display skips when allowed" KQ_TEST_ALLOWSKIP=1
exit $((fails > 0))
