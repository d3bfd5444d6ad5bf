#!/usr/bin/env bash
# Runs the Wayland test driver against the game on a private weston: weston's X11 back end
# with its pixman renderer (the CPU composes, as on a machine without a GPU) inside a
# private Xvfb, so that weston's picture can be read back and XTest input reaches it.
#   run_wayland_test.sh <wayland_driver> <game executable> <repo root>
# weston gets a socket name and an XDG_RUNTIME_DIR (mode 0700) of its own and is always
# stopped on the way out; its log is shown when the driver fails. Exits with the
# driver's exit code.
set -u

if [ "${1:-}" != "--inside" ]; then
  if [ $# -ne 3 ]; then
    echo "usage: $0 <wayland_driver> <game executable> <repo root>" >&2
    exit 2
  fi
  if ! command -v weston >/dev/null 2>&1; then
    echo "FAIL - weston is not installed (apt-get install weston)" >&2
    exit 1
  fi
  exec bash "$(dirname "$0")/with_xvfb.sh" bash "$0" --inside "$@"
fi
shift

runtime=$(mktemp -d /tmp/meldorns-weston.XXXXXX)
chmod 700 "$runtime"
socket="meldorns-$$"
weston_pid=
cleanup() {
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --use-pixman --width=900 --height=1100 \
  --socket="$socket" --no-config --idle-time=0 --log="$runtime/weston.log" >/dev/null 2>&1 &
weston_pid=$!
for _ in $(seq 1 100); do
  [ -S "$runtime/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
  echo "FAIL - weston did not start" >&2
  cat "$runtime/weston.log" >&2 2>/dev/null
  exit 1
fi
echo "# weston on $socket"

XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket "$@"
rc=$?
if [ $rc -ne 0 ]; then
  echo "--- weston's log ---" >&2
  cat "$runtime/weston.log" >&2
fi
exit $rc
