#!/usr/bin/env bash
# Runs a command on a private X server (xvfb-run picks a free display) with Qt's xcb platform, as
# web views need a display; home, data, config, cache and runtime folders are private temporary
# ones, so the test never sees the real user's files.
#   run-with-display.sh <command> [args...]
set -euo pipefail

if [ -z "${ULVO_PRIVATE_DISPLAY:-}" ]; then
  # -a takes the first free display number from -n on; tests that start together would race for
  # the same one, so each starts its search at a random number.
  exec env ULVO_PRIVATE_DISPLAY=1 xvfb-run -a -n "$((100 + RANDOM % 5000))" \
    -s "-screen 0 1280x1024x24 -nolisten tcp" -- "$0" "$@"
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
       XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM=xcb
# No accessibility bus runs here; GTK's bridge to it would only warn, and it keeps a few strings
# from its start for the process's life that LeakSanitizer cannot see past GLib's frames.
export NO_AT_BRIDGE=1

status=0
"$@" || status=$?
exit "$status"
