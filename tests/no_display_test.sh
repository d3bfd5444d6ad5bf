#!/usr/bin/env bash
# Starts the game where there is no display at all: it must give up within a few
# seconds with a non-zero exit code and tell the player why on standard error.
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
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$game" 2>"$err" </dev/null
rc=$?

fail() {
  echo "FAIL - $1" >&2
  echo "--- standard error of the game ---" >&2
  cat "$err" >&2
  exit 1
}

[ "$rc" -eq 124 ] && fail "the game was still running after 20 s"
[ "$rc" -eq 0 ] && fail "the game exited with code 0"
grep -q "^Error: Cannot open the game window: no display available" "$err" ||
  fail "the game did not say that there is no display"
# Under the sanitizers a report would also end the run with a non-zero code.
grep -q "Sanitizer" "$err" && fail "a sanitizer reported a problem"
echo "PASS - exit code $rc: $(grep '^Error: Cannot open' "$err")"
exit 0
