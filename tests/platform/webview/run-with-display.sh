#!/usr/bin/env bash
# Runs a command on a private X server (xvfb-run picks a free display) with Qt's xcb platform, as
# web views need a display; home, data, config, cache and runtime folders are private temporary
# ones, so the test never sees the real user's files.
#   run-with-display.sh <command> [args...]
set -euo pipefail

if [ -z "${ULVO_PRIVATE_DISPLAY:-}" ]; then
  # -a takes the first free display number from -n on and tries the next one when another test
  # took it first; a random start keeps tests that start together from all trying the same ones.
  exec env ULVO_PRIVATE_DISPLAY=1 xvfb-run -a -n "$((100 + RANDOM % 5000))" \
    -s "-screen 0 1280x1024x24 -nolisten tcp" -- "$0" "$@"
fi

scratch="$(mktemp -d)"
# WebKit's helper processes end just after the test does and may still write there; a second
# try finds them gone. Cleaning up never changes the test's result.
cleanup() {
  rm -rf "$scratch" 2>/dev/null || { sleep 1; rm -rf "$scratch"; } || true
}
trap cleanup EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
       XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM=xcb
# No accessibility bus runs here; GTK's bridge to it would only warn, and it keeps a few strings
# from its start for the process's life that LeakSanitizer cannot see past GLib's frames.
export NO_AT_BRIDGE=1
# Software GL keeps no shader cache: nothing is written behind the test's back.
export MESA_SHADER_CACHE_DISABLE=true

# The web engine's libraries are opened with dlopen and keep thread-local data of their own;
# AddressSanitizer's tracking of such blocks (through __tls_get_addr) is broken with Debian 12's
# glibc and crashes LeakSanitizer's scan at exit. Those blocks are still found through the
# threads' own TLS without it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"

status=0
"$@" || status=$?
exit "$status"
