#!/usr/bin/env bash
# Runs the program on the display that scripts/run-engine.sh gave it and
# types Escape into its window every half second until it has ended: a
# level without a script ends its test run on a key.
set -u
"$@" &
child=$!
window=""
while kill -0 "$child" 2>/dev/null; do
  if [ -z "$window" ]; then
    window=$(xdotool search --onlyvisible --pid "$child" 2>/dev/null | head -n 1)
  fi
  if [ -n "$window" ]; then
    xdotool windowfocus "$window" key Escape 2>/dev/null || true
  fi
  sleep 0.5
done
wait "$child"
