#!/usr/bin/env bash
# Runs a command on a private Xvfb display, taken from :91 to :99, whatever the session
# around it uses; the X server is always stopped on the way out.
#   with_xvfb.sh <command> [arguments...]
# The screen is 2560x2560 so that a window resized to 2000x2000 still lies inside it and
# can be read back; its depth is XVFB_DEPTH (8, 15, 16, 24 or 30; 24 when unset). Exits with
# the command's exit code (1 when no server could be started).
#
# Each run gets a folder of its own, made under $TMPDIR (/tmp by default) and named in
# MELDORNS_RUN_DIR for the command: the X server's log goes there, and the command writes
# there whatever helps to see what went wrong (screenshots, logs). The folder is removed
# when the command succeeds, and kept, and named on standard error, when it fails.
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 <command> [arguments...]" >&2
  exit 2
fi

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "FAIL - Xvfb is not installed (apt-get install xvfb)" >&2
  exit 1
fi

depth=${XVFB_DEPTH:-24}
case "$depth" in
  8 | 15 | 16 | 24 | 30) ;;
  *) echo "FAIL - XVFB_DEPTH=$depth: Xvfb screens here are 8, 15, 16, 24 or 30 bits deep" >&2; exit 2 ;;
esac

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/meldorns-run.XXXXXX") || {
  echo "FAIL - cannot make a folder for the run under ${TMPDIR:-/tmp}" >&2
  exit 1
}
export MELDORNS_RUN_DIR=$run_dir

xvfb_pid=
cleanup() {
  local rc=$?
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  if [ "$rc" -eq 0 ]; then
    rm -rf "$run_dir"
  else
    echo "# what this run left to look at is kept in $run_dir" >&2
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# True once the server on display :$1 answers and is the one started here: Xvfb writes
# its pid into the display's lock file, and a server that another run started a moment
# earlier on the same number answers too.
ours() {
  [ "$(tr -d ' \n' 2>/dev/null < "/tmp/.X$1-lock")" = "$xvfb_pid" ] || return 1
  if command -v xdpyinfo >/dev/null 2>&1; then
    xdpyinfo -display ":$1" >/dev/null 2>&1
  else
    [ -S "/tmp/.X11-unix/X$1" ]
  fi
}

display=
for n in 91 92 93 94 95 96 97 98 99; do
  # A display in use, or left behind by a crashed server, is not ours to take.
  if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then
    continue
  fi
  Xvfb ":$n" -screen 0 "2560x2560x$depth" -nolisten tcp >"$run_dir/xvfb-$n.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      break  # it died, most likely another server took the number first
    fi
    if ours "$n"; then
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
  cat "$run_dir"/xvfb-9?.log >&2 2>/dev/null
  exit 1
fi
echo "# Xvfb on $display, $depth bits deep"

# The programs are run through X here, whatever the session around them uses.
unset WAYLAND_DISPLAY
DISPLAY=$display SDL_VIDEODRIVER=x11 "$@"
exit $?
