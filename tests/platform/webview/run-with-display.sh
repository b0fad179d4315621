#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb) with Qt's xcb platform, as web views need a display;
# home, data, config, cache and runtime folders are private temporary ones, so the test never sees
# the real user's files.
#   run-with-display.sh <command> [args...]
set -euo pipefail

# Bounds of the wrapper's own waits: a loaded machine may take seconds to start the X server.
readonly server_start_seconds=60
readonly server_stop_seconds=10

scratch="$(mktemp -d)"
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    for _ in $(seq $((server_stop_seconds * 10))); do
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$server" 2>/dev/null || true
  fi
  # WebKit's helper processes end just after the test does and may still write there; a second
  # try finds them gone. Cleaning up never changes the test's result.
  rm -rf "$scratch" 2>/dev/null || { sleep 1; rm -rf "$scratch"; } || true
}
trap cleanup EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"

# The server is started here, not through xvfb-run. xvfb-run learns that its server is ready from a
# SIGUSR1 that it awaits with the shell's `wait`; when the signal comes before the shell has
# reached `wait` (a shell descheduled just after its fork, as happens on a loaded machine), the
# trap runs first and `wait` then waits for the server to exit, which it never does: the test
# never starts, and only CTest's time-out ends the wait. With -displayfd the server takes the first
# free display itself and names it on a pipe once it accepts connections; reading that pipe is
# bounded.
#
# Only holders of a fresh cookie may connect: the server accepts every cookie of its file, and
# clients look theirs up by display, so the cookie is entered again under the display's number.
export XAUTHORITY="$scratch/Xauthority"
cookie="$(mcookie)"
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
mkfifo "$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$XAUTHORITY" \
  3>"$scratch/display" </dev/null >"$scratch/server.log" 2>&1 &
server=$!
display=""
read -r -t "$server_start_seconds" display <"$scratch/display" || true
if [ -z "$display" ]; then
  echo "run-with-display.sh: Xvfb named no display within ${server_start_seconds} s:" >&2
  cat "$scratch/server.log" >&2
  exit 1
fi
xauth -q -f "$XAUTHORITY" add ":$display" . "$cookie"
export DISPLAY=":$display"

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

# Now and then under load, a process here ends with the thread data of the thread that Qt's X11
# platform starts to read the server's events unreferenced: 152 bytes that QThread's constructor
# allocates, inside Qt, with no object of ours in the way. These processes add that constructor
# to the suite's suppressions; Qt is built without frame pointers, so only the slower unwinder
# (eight frames are enough) reaches its frame. It also hides a thread object that a test here
# leaks, as the thread's data refers to it: such a leak is still reported by the suites that run
# without a display.
suppressions="$(cd "$(dirname "$0")/../.." && pwd)/lsan.supp"
{
  cat "$suppressions"
  echo "leak:QThread::QThread"
} >"$scratch/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$scratch/lsan.supp"
export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0:malloc_context_size=8"

status=0
"$@" || status=$?
exit "$status"
