#!/usr/bin/env bash
# Start-up of the console engine to its exit against lua5.4 on an empty
# script: the median wall time of RUNS runs of each (10 by default), in the same run.
# Usage: bench/kq_startup_bench.sh [path/to/tolvenar]   (default build/release/tolvenar)
set -euo pipefail
engine=${1:-build/release/tolvenar}
runs=${RUNS:-10}
empty=$(mktemp --suffix=.lua)
trap 'rm -f "$empty"' EXIT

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

"$engine" console </dev/null >/dev/null 2>&1 || true # warm the page cache
engine_ms=$(median_ms "$engine" console)
if command -v lua5.4 >/dev/null; then
    lua_ms=$(median_ms lua5.4 "$empty")
    echo "tolvenar console: $engine_ms ms  lua5.4 empty: $lua_ms ms  ratio: $(awk -v a="$engine_ms" -v b="$lua_ms" 'BEGIN {printf "%.1f", a / b}')"
else
    echo "tolvenar console: $engine_ms ms  (lua5.4 not installed: apt-get install lua5.4)"
fi
