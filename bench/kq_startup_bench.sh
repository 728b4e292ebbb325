#!/usr/bin/env bash
# Start-up of the console engine to its exit against lua5.4 on an empty
# chunk (lua5.4 -e ''): the median wall time of RUNS runs of each (10 by
# default), in the same run, once with DISPLAY set and once without it;
# the four kinds of run take turns.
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

# One run of the command given, with DISPLAY as $1 says ("set" or
# "unset"): its wall time in microseconds. The clock is bash's own, so no
# helper process is timed; the run is one subshell that execs the command.
time_us() {
    local mode=$1
    shift
    local a b
    a=${EPOCHREALTIME/./}
    if [ "$mode" = set ]; then
        (unset WAYLAND_DISPLAY; export DISPLAY="$display"; exec "$@" </dev/null >/dev/null 2>&1) || true
    else
        (unset DISPLAY WAYLAND_DISPLAY; exec "$@" </dev/null >/dev/null 2>&1) || true
    fi
    b=${EPOCHREALTIME/./}
    echo $((b - a))
}

# Median in milliseconds of the microsecond times given.
median_ms() {
    printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f", m / 1000}'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'
}

"$engine" console </dev/null >/dev/null 2>&1 || true # warm the page cache
havelua=0
if command -v lua5.4 >/dev/null; then
    havelua=1
    lua5.4 -e "" 2>/dev/null || true
fi
echo "HOME=$home, core: $core, runs: $runs"
# The runs of both modes and of Lua take turns, so that a slower or faster
# stretch of the machine falls on each alike.
engineset=() engineunset=() luaset=() luaunset=()
for ((i = 0; i < runs; i++)); do
    engineset+=("$(time_us set "$engine" console)")
    engineunset+=("$(time_us unset "$engine" console)")
    if [ "$havelua" = 1 ]; then
        luaset+=("$(time_us set lua5.4 -e '')")
        luaunset+=("$(time_us unset lua5.4 -e '')")
    fi
done
for mode in set unset; do
    if [ "$mode" = set ]; then
        label="DISPLAY=$display"
        engine_ms=$(median_ms "${engineset[@]}")
    else
        label="DISPLAY unset"
        engine_ms=$(median_ms "${engineunset[@]}")
    fi
    if [ "$havelua" = 1 ]; then
        if [ "$mode" = set ]; then
            lua_ms=$(median_ms "${luaset[@]}")
        else
            lua_ms=$(median_ms "${luaunset[@]}")
        fi
        echo "tolvenar console ($label): $engine_ms ms  lua5.4 -e '': $lua_ms ms  ratio: $(ratio "$engine_ms" "$lua_ms")"
    else
        echo "tolvenar console ($label): $engine_ms ms  (lua5.4 not installed: apt-get install lua5.4)"
    fi
done
