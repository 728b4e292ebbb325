#!/usr/bin/env bash
# Whole-process speed of Zov against Lua 5.4: each pair NAME.zov / NAME.lua
# of bench/zovlua/ runs as its own process on one core (CORE, 0 by default,
# through taskset), the engine as `tolvenar NAME.zov` with a fresh HOME,
# Lua as `lua5.4 NAME.lua`.
# Both must print the same lines (the engine's own lines around the
# program's, its banner, "Executing...", "Operations done." and the
# interpreter's warnings, are left out); a pair that differs is reported
# and fails the script with status 1. Each time is the best of RUNS runs
# (5 by default), start-up included; a table of both times and their
# ratio with the geometric mean of the ratios, once at the default options
# and once at "tolvenar_debug" 0, which a script saves in the fresh HOME's
# options slot before the timed run, as a user would keep it.
# Usage: bench/kq_zovlua_process.sh [path/to/tolvenar]   (default build/release/tolvenar)
set -euo pipefail
engine=${1:-build/release/tolvenar}
runs=${RUNS:-5}
core=${CORE:-0}
pairs=$(cd "$(dirname "$0")/zovlua" && pwd)

if [ ! -x "$engine" ]; then
    echo "no engine at $engine (make run builds build/release/tolvenar)" >&2
    exit 1
fi
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
for tool in lua5.4 taskset; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool not installed (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The options script: the console's options with "tolvenar_debug" set to
# 0, written into the options slot the way the options dialog saves them.
cat >"$work/debuglevel.zov" <<'EOF'
import all
class debuglevel
dim options,void
dim buffer,void
dim size,int
dim r,int
label main
options = kq_sys_getfield()
kq_field_setnamedkeyvalue options,string::"tolvenar_debug",string::"0"
kq_filememory_directcreate string::"options.fld"
kq_field_save options,string::"options.fld"
kq_filememory_getbuffer string::"options.fld",buffer,size
r = kq_file_memorycardsave(string::"tolvenarkq31",buffer,size,6)
kq_filememory_uninstall string::"options.fld"
if(r,!=,kq_file_memorycard_success)
  kq_winbox_printconsol string::"Options not saved."
endif
return
EOF
cat >"$work/debugshow.zov" <<'EOF'
import all
class debugshow
dim level,int
dim text,string
label main
level = kq_sys_getdebugmode()
kq_str_copy text,string::"tolvenar_debug "
kq_str_appenddec text,level
kq_winbox_printconsol text
return
EOF

# A fresh HOME for one engine run at options $1 ("default" or "0").
fresh_home() {
    local home
    home=$(mktemp -d)
    if [ "$1" = 0 ]; then
        (cd "$work" && HOME=$home "$engine" debuglevel.zov </dev/null >/dev/null 2>&1) || true
        if [ ! -f "$home/tolvenarkq31.sav" ]; then
            echo "the options script saved no options slot in $home" >&2
            rm -rf "$home"
            return 1
        fi
    fi
    echo "$home"
}

# The program's lines of an engine run (file $1, class $2): what follows
# "Executing...", without the closing "Operations done." and without the
# interpreter's warnings ("Warning: ...", "Line:<n>", then the class name
# when it names one); the count of warnings goes to file $3.
program_lines() {
    awk -v cls="$2" -v counted="$3" '
        !started { if ($0 == "Executing...") started = 1; next }
        state == 1 && /^Line:-?[0-9]+$/ { state = 2; next }
        state == 2 { state = 0; if ($0 == cls) next }
        { state = 0 }
        /^Warning: / { warnings++; state = 1; next }
        { line[n++] = $0 }
        END {
            if (n > 0 && line[n - 1] == "Operations done.") n--; else line[n++] = "(the run did not end with \"Operations done.\")"
            for (i = 0; i < n; i++) print line[i]
            print warnings + 0 > counted
        }' "$1"
}

# Wall microseconds of one run of the command, bash's own clock, one
# subshell that execs it; stdout and stderr into file $1.
time_us() {
    local out=$1
    shift
    local a b
    a=${EPOCHREALTIME/./}
    (exec "$@" </dev/null >"$out" 2>&1) || true
    b=${EPOCHREALTIME/./}
    echo $((b - a))
}

ms() {
    awk -v us="$1" 'BEGIN {printf "%.1f", us / 1000}'
}

failed=0

# One table at options $1 ("default" or "0").
table() {
    local level=$1
    if [ "$level" = default ]; then
        echo "Zov against Lua 5.4, whole process, best of $runs, default options (fresh HOME):"
    else
        echo "Zov against Lua 5.4, whole process, best of $runs, tolvenar_debug 0 (saved in the fresh HOME):"
    fi
    local home shown
    home=$(fresh_home "$level") || return 1
    shown=$( (cd "$work" && HOME=$home "$engine" debugshow.zov </dev/null 2>&1) | grep '^tolvenar_debug ' || true)
    rm -rf "$home"
    echo "(the engine reads: ${shown:-no level})"
    printf '%-10s %9s %9s %7s\n' name "zov ms" "lua ms" ratio
    local ratios=() notes=()
    local lua
    for lua in "$pairs"/*.lua; do
        local name zov
        name=$(basename "$lua" .lua)
        zov=$pairs/$name.zov
        [ -f "$zov" ] || continue
        local bestz="" bestl="" differs=0 warned=0 r t
        for ((r = 0; r < runs; r++)); do
            t=$(time_us "$work/lua.out" taskset -c "$core" lua5.4 "$lua")
            if [ -z "$bestl" ] || [ "$t" -lt "$bestl" ]; then bestl=$t; fi
            home=$(fresh_home "$level") || return 1
            t=$(HOME=$home time_us "$work/zov.out" taskset -c "$core" "$engine" "$zov")
            rm -rf "$home"
            if [ -z "$bestz" ] || [ "$t" -lt "$bestz" ]; then bestz=$t; fi
            program_lines "$work/zov.out" "$name" "$work/warnings" >"$work/zov.lines"
            if [ "$(cat "$work/warnings")" -gt 0 ]; then warned=$(cat "$work/warnings"); fi
            if ! cmp -s "$work/zov.lines" "$work/lua.out"; then
                differs=1
                break
            fi
        done
        if [ "$differs" -ne 0 ]; then
            printf '%-10s %s\n' "$name" "the Zov and Lua results differ (< Zov, > Lua):"
            diff "$work/zov.lines" "$work/lua.out" | sed 's/^/    /' | head -n 20 || true
            failed=1
            continue
        fi
        local ratio
        ratio=$(awk -v z="$bestz" -v l="$bestl" 'BEGIN {printf "%.2f", z / l}')
        ratios+=("$ratio")
        printf '%-10s %9s %9s %7s\n' "$name" "$(ms "$bestz")" "$(ms "$bestl")" "$ratio"
        if [ "$warned" -gt 0 ]; then
            notes+=("$name: the interpreter printed $warned warning(s), left out of the comparison")
        fi
    done
    if [ "${#ratios[@]}" -gt 0 ]; then
        printf '%s\n' "${ratios[@]}" | awk '{s += log($1); n++} END {printf "geometric mean of %d ratios: %.2f\n", n, exp(s / n)}'
    fi
    if [ "${#notes[@]}" -gt 0 ]; then
        printf '%s\n' "${notes[@]}"
    fi
    echo
}

lua5.4 -e '' >/dev/null 2>&1 || true # warm the page cache
home=$(mktemp -d)
(HOME=$home "$engine" console </dev/null >/dev/null 2>&1) || true
rm -rf "$home"

table default
table 0
exit "$failed"
