#!/usr/bin/env bash
# Runs the window test driver against the game on a private Xvfb display.
#   run_window_test.sh <window_driver> <game executable> <repo root>
# Exits with the driver's exit code; the X server is always stopped on the way out.
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 <window_driver> <game executable> <repo root>" >&2
  exit 2
fi
driver=$1
game=$2
root=$3

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "FAIL - Xvfb is not installed (apt-get install xvfb)" >&2
  exit 1
fi

xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# True once the server on display $1 answers.
answers() {
  if command -v xdpyinfo >/dev/null 2>&1; then
    xdpyinfo -display "$1" >/dev/null 2>&1
  else
    [ -S "/tmp/.X11-unix/X${1#:}" ]
  fi
}

display=
for n in 91 92 93 94 95 96 97 98 99; do
  # A display in use, or left behind by a crashed server, is not ours to take.
  if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then
    continue
  fi
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"/tmp/meldorns-window-xvfb-$n.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      break  # it died, most likely another server took the number first
    fi
    if answers ":$n"; then
      display=":$n"
      break
    fi
    sleep 0.1
  done
  [ -n "$display" ] && break
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
done

if [ -z "$display" ]; then
  echo "FAIL - could not start Xvfb on any of the displays :91 to :99" >&2
  cat /tmp/meldorns-window-xvfb-9?.log >&2 2>/dev/null
  exit 1
fi
echo "# Xvfb on $display"

# The game is played through X here, whatever the session around the test uses.
unset WAYLAND_DISPLAY
DISPLAY=$display SDL_VIDEODRIVER=x11 "$driver" "$game" "$root"
rc=$?
exit $rc
