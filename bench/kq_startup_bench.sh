#!/usr/bin/env bash
# Start-up of the console engine to its exit against lua5.4 on an empty
# chunk (lua5.4 -e ''): the median wall time of RUNS runs of each (10 by
# default), in the same run, once with DISPLAY set and once without it.
# DISPLAY set means the caller's display, or one that does not exist
# (":987") when none is set: a console run must not reach for it either way.
# Usage: bench/kq_startup_bench.sh [path/to/tolvenar]   (default build/release/tolvenar)
set -euo pipefail
engine=${1:-build/release/tolvenar}
runs=${RUNS:-10}
display=${DISPLAY:-:987}

# Median in milliseconds of $runs runs of the command given.
median_ms() {
    local t=()
    for ((i = 0; i < runs; i++)); do
        local a b
        a=$(date +%s%N)
        "$@" </dev/null >/dev/null 2>&1 || true
        b=$(date +%s%N)
        t+=($(((b - a) / 1000)))
    done
    printf '%s\n' "${t[@]}" | sort -n | awk '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f", m / 1000}'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f", a / b}'
}

"$engine" console </dev/null >/dev/null 2>&1 || true # warm the page cache
lua_ms=""
if command -v lua5.4 >/dev/null; then
    lua5.4 -e '' || true
    # Through env as the engine runs, so both pay the same extra exec.
    lua_ms=$(median_ms env lua5.4 -e '')
fi
for mode in set unset; do
    if [ "$mode" = set ]; then
        engine_ms=$(median_ms env -u WAYLAND_DISPLAY DISPLAY="$display" "$engine" console)
        label="DISPLAY=$display"
    else
        engine_ms=$(median_ms env -u DISPLAY -u WAYLAND_DISPLAY "$engine" console)
        label="DISPLAY unset"
    fi
    if [ -n "$lua_ms" ]; then
        echo "tolvenar console ($label): $engine_ms ms  lua5.4 -e '': $lua_ms ms  ratio: $(ratio "$engine_ms" "$lua_ms")"
    else
        echo "tolvenar console ($label): $engine_ms ms  (lua5.4 not installed: apt-get install lua5.4)"
    fi
done
