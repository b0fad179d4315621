#!/usr/bin/env bash
# Runs a command inside a private D-Bus session whose Secret Service takes calls and never
# answers, with private home and data folders: the real user's session is never touched.
#   run-with-stalled-secret-service.sh <stalled service program> <command> [args...]
set -euo pipefail

if [ -z "${ULVO_PRIVATE_STALLED_SESSION:-}" ]; then
  exec env ULVO_PRIVATE_STALLED_SESSION=1 dbus-run-session -- "$0" "$@"
fi

service_program="$1"
shift

scratch="$(mktemp -d)"
service=""
cleanup() {
  if [ -n "$service" ]; then
    kill "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
       XDG_RUNTIME_DIR="$scratch/runtime"

"$service_program" 2>"$scratch/service.log" &
service=$!

# Calling before the name is owned would make the bus try to activate a real keyring daemon.
owned=""
for _ in $(seq 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
       grep -q 'boolean true'; then
    owned=1
    break
  fi
  sleep 0.1
done
if [ -z "$owned" ]; then
  echo "the stalled Secret Service did not come up:" >&2
  cat "$scratch/service.log" >&2
  exit 1
fi

status=0
"$@" || status=$?
exit "$status"
