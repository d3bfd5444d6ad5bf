#!/usr/bin/env bash
# Starts the game where there is no display at all, and where the display it is given is
# not there: it must give up within a few seconds with a non-zero exit code and tell the
# player why, naming the displays it tried, in one line on standard error.
#   no_display_test.sh <game executable> <repo root>
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 <game executable> <repo root>" >&2
  exit 2
fi
game=$1
root=$2

err=$(mktemp)
trap 'rm -f "$err"' EXIT

cd "$root" || exit 1

fail() {
  echo "FAIL - $1" >&2
  echo "--- standard error of the game ---" >&2
  cat "$err" >&2
  exit 1
}

# Runs the game with the environment changes given; checks that it ends at once with a
# non-zero code and with one line on standard error, the error that names `$1`.
expect_one_error() {
  local names=$1
  shift
  env "$@" timeout 20 "$game" 2>"$err" </dev/null
  rc=$?
  [ "$rc" -eq 124 ] && fail "the game was still running after 20 s"
  [ "$rc" -eq 0 ] && fail "the game exited with code 0"
  grep -q "^Error: Cannot open the game window: no display available (.*$names" "$err" ||
    fail "the game did not say that there is no display, naming $names"
  # Under the sanitizers a report would also end the run with a non-zero code.
  grep -q "Sanitizer" "$err" && fail "a sanitizer reported a problem"
  # Nothing else: not what the display libraries print while SDL looks for a display
  # (libwayland's "XDG_RUNTIME_DIR is invalid" where that is not set).
  [ "$(wc -l < "$err")" -eq 1 ] || fail "the game said more than its one line"
  echo "PASS - exit code $rc: $(cat "$err")"
}

expect_one_error "neither DISPLAY nor WAYLAND_DISPLAY is set" \
  -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR
# SDL asked for Wayland, where there is none.
expect_one_error "neither DISPLAY nor WAYLAND_DISPLAY is set; SDL_VIDEODRIVER=wayland is not available" \
  -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR SDL_VIDEODRIVER=wayland
# A display that is named but not there.
if [ ! -e /tmp/.X11-unix/X65000 ]; then
  expect_one_error "DISPLAY=:65000 cannot be opened, WAYLAND_DISPLAY is not set" \
    -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR DISPLAY=:65000
fi
exit 0
