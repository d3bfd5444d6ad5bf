#!/usr/bin/env bash
# Measures the game as a process next to a bare SDL2 window, on a private Xvfb display.
#   run_process_bench.sh <build directory> [runs]
# The build directory needs the targets Meldorns, process_bench and bare_window (a
# Release build is the one worth measuring). Exits with process_bench's exit code.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 <build directory> [runs]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd) || exit 2
runs=${2:-5}
for f in "$build/Meldorns" "$build/bench/process_bench" "$build/bench/bare_window"; do
  if [ ! -x "$f" ]; then
    echo "$0: $f is missing; build the targets Meldorns process_bench bare_window" >&2
    exit 2
  fi
done

exec bash "$root/tests/window/with_xvfb.sh" \
  "$build/bench/process_bench" "$build/Meldorns" "$build/bench/bare_window" "$root" "$runs"
