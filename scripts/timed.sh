#!/usr/bin/env bash
# Runs one phase of a make target and notes its wall seconds in the file
# $KQ_PHASE_LOG when that is set (.ci/run prints them at the end).
name=$1
shift
start=$SECONDS
"$@"
rc=$?
if [ -n "${KQ_PHASE_LOG:-}" ]; then
  note=""
  [ $rc -eq 0 ] || note="  (failed)"
  printf '%s %s%s\n' "$name" "$((SECONDS - start))" "$note" >>"$KQ_PHASE_LOG"
fi
exit $rc
