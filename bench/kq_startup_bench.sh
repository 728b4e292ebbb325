#!/usr/bin/env bash
# Start-up of the console engine to its exit against lua5.4 on an empty
# chunk (lua5.4 -e ''): the median wall time of RUNS runs of each (10 by
# default), in the same run, once with DISPLAY set and once without it.
# DISPLAY set means the caller's display, or one that does not exist
# (":987") when none is set: a console run must not reach for it either way.
# Both run with a fresh HOME (the engine's default options, no save slot)
# and on one core (CORE, 0 by default; the script pins itself, so no helper
# process is timed; CORE=none leaves the affinity alone).
# Usage: bench/kq_startup_bench.sh [path/to/tolvenar]   (default build/release/tolvenar)
set -euo pipefail
engine=${1:-build/release/tolvenar}
runs=${RUNS:-10}
display=${DISPLAY:-:987}
core=${CORE:-0}

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
if [ "$core" != none ]; then
    if command -v taskset >/dev/null; then
        taskset -cp "$core" $$ >/dev/null
    else
        echo "taskset not installed: runs are not pinned" >&2
        core=none
    fi
fi

# Median in milliseconds of $runs runs of the command given, with DISPLAY
# as $1 says ("set" or "unset"). The clock is bash's own, so no helper
# process is timed; each run is one subshell that execs the command.
median_ms() {
    local mode=$1
    shift
    local t=()
    for ((i = 0; i < runs; i++)); do
        local a b
        a=${EPOCHREALTIME/./}
        if [ "$mode" = set ]; then
            (unset WAYLAND_DISPLAY; export DISPLAY="$display"; exec "$@" </dev/null >/dev/null 2>&1) || true
        else
            (unset DISPLAY WAYLAND_DISPLAY; exec "$@" </dev/null >/dev/null 2>&1) || true
        fi
        b=${EPOCHREALTIME/./}
        t+=($((b - a)))
    done
    printf '%s\n' "${t[@]}" | sort -n | awk '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f", m / 1000}'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f", a / b}'
}

"$engine" console </dev/null >/dev/null 2>&1 || true # warm the page cache
lua5.4 -e "" 2>/dev/null || true
echo "HOME=$home, core: $core, runs: $runs"
for mode in set unset; do
    if [ "$mode" = set ]; then
        label="DISPLAY=$display"
    else
        label="DISPLAY unset"
    fi
    engine_ms=$(median_ms "$mode" "$engine" console)
    if command -v lua5.4 >/dev/null; then
        lua_ms=$(median_ms "$mode" lua5.4 -e '')
        echo "tolvenar console ($label): $engine_ms ms  lua5.4 -e '': $lua_ms ms  ratio: $(ratio "$engine_ms" "$lua_ms")"
    else
        echo "tolvenar console ($label): $engine_ms ms  (lua5.4 not installed: apt-get install lua5.4)"
    fi
done
