#!/usr/bin/env bash
# Runs a command inside a private D-Bus session that has its own gnome-keyring, unlocked with a
# throw-away password, and private home and data folders: the real user's keyring is never
# touched, and it works headless and as root. The bus starts no service on demand
# (session-bus.conf). With --service, PROGRAM owns the Secret Service's name in that session
# instead (a service that misbehaves on purpose).
#   run-in-keyring-session.sh [--service PROGRAM] <command> [args...]
set -euo pipefail

if [ -z "${ULVO_PRIVATE_KEYRING_SESSION:-}" ]; then
  here="$(cd "$(dirname "$0")" && pwd)"
  exec env ULVO_PRIVATE_KEYRING_SESSION=1 \
    dbus-run-session --config-file="$here/session-bus.conf" -- "$0" "$@"
fi

service_program=""
if [ "${1:-}" = "--service" ]; then
  service_program="$2"
  shift 2
fi

scratch="$(mktemp -d)"
daemon=""
cleanup() {
  if [ -n "$daemon" ]; then
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
       XDG_RUNTIME_DIR="$scratch/runtime"

if [ -n "$service_program" ]; then
  "$service_program" >"$scratch/daemon.log" 2>&1 &
else
  # An empty password would make the daemon wait for a prompt; any non-empty one unlocks (and on
  # first use creates) the login keyring without one.
  printf %s 'ulvo-test-keyring' |
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$scratch/daemon.log" 2>&1 &
fi
daemon=$!

# Wait until the service owns its name; calling earlier would make the bus activate a second,
# locked daemon.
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
  echo "${service_program:-gnome-keyring-daemon} did not come up:" >&2
  cat "$scratch/daemon.log" >&2
  exit 1
fi

status=0
"$@" || status=$?
exit "$status"
