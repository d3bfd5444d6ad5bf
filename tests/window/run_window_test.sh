#!/usr/bin/env bash
# Runs the window test driver against the game on a private Xvfb display.
#   run_window_test.sh <window_driver> <game executable> <repo root>
# Exits with the driver's exit code; the X server is always stopped on the way out.
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 <window_driver> <game executable> <repo root>" >&2
  exit 2
fi

exec bash "$(dirname "$0")/with_xvfb.sh" "$1" "$2" "$3"
