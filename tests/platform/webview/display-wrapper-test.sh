#!/usr/bin/env bash
# The display wrapper starts its command even when its own shell is slow. strace makes every fork
# of the wrapper's shell return a few seconds late, as a shell descheduled on a loaded machine
# would, so the X server is ready before the shell next looks at it. A wrapper that learns of
# the server's readiness from a signal it awaits would then wait for ever; this one must run the
# command within the bound.
#   display-wrapper-test.sh <run-with-display.sh>
set -euo pipefail
wrapper="$1"
readonly fork_delay_us=3000000
readonly bound_seconds=150

output="$(mktemp)"
trap 'rm -f "$output"' EXIT
status=0
# Only the wrapper's own process is traced (no -f): its children, the X server among them, run
# at full speed.
timeout -k 10 "$bound_seconds" \
  strace -o /dev/null -e trace=clone,clone3,fork,vfork \
         -e inject=clone,clone3,fork,vfork:delay_exit="$fork_delay_us" \
  "$wrapper" sh -c 'echo "ran on display $DISPLAY"' >"$output" 2>&1 || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "the wrapper had not run its command after ${bound_seconds} s:" >&2
  cat "$output" >&2
  exit 1
fi
if [ "$status" -ne 0 ] || ! grep -q '^ran on display :[0-9]' "$output"; then
  echo "the wrapper failed (status $status):" >&2
  cat "$output" >&2
  exit 1
fi
