#!/usr/bin/env bash
# Runs every libFuzzer target in the build directory $1 for FUZZ_SECONDS,
# FUZZ_JOBS at a time, from its seeds in fuzz/corpus/<target>/; prints one
# line per target: inputs tried, new corpus entries, fault. A crashing
# input is left as build/fuzz/crash-<target>-*. Exits non-zero when a
# target faults (crash, sanitizer report, leak, timeout, out of memory, or
# one allocation above 256 MB: no input of this size needs one).
set -uo pipefail
build=$1
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0

one() {
  local t=$1 name
  name=$(basename "$t")
  local out="$build/corpus/$name" log="$build/$name.log"
  mkdir -p "$out"
  local before
  before=$(find "$out" -type f | wc -l)
  "$t" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=256 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$build/crash-$name-" "$out" "$root/fuzz/corpus/$name" >"$log" 2>&1
  local rc=$?
  local runs after fault="none"
  runs=$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  after=$(find "$out" -type f | wc -l)
  if [ $rc -ne 0 ]; then
    fault=$(grep -a -m1 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|kq_fuzz:' "$log" | cut -c1-120)
    [ -n "$fault" ] || fault="exit $rc (see $log)"
  fi
  printf '%-26s inputs %-10s new %-5s fault: %s\n' "$name" "${runs:-?}" "$((after - before))" "$fault"
  return $rc
}

targets=$(find "$build" -maxdepth 1 -type f -name 'kq_*_fuzz' -perm -u+x | sort)
if [ -z "$targets" ]; then
  echo "run-fuzz: no fuzz target in $build" >&2
  exit 1
fi
running=0
for t in $targets; do
  one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
