#!/usr/bin/env bash
# Measures the game as a process (drawn in software and through GL) next to a bare SDL2
# window opened both ways, on a private Xvfb display.
#   run_process_bench.sh <build directory> [process_bench options: --runs N --storm ROUNDS --today <game>]
# The build directory needs the targets Meldorns, process_bench and bare_window (a
# Release build is the one worth measuring). Exits with process_bench's exit code.
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 <build directory> [--runs N] [--storm ROUNDS] [--today <game>]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd) || exit 2
shift
for f in "$build/Meldorns" "$build/bench/process_bench" "$build/bench/bare_window"; do
  if [ ! -x "$f" ]; then
    echo "$0: $f is missing; build the targets Meldorns process_bench bare_window" >&2
    exit 2
  fi
done

exec bash "$root/tests/window/with_xvfb.sh" \
  "$build/bench/process_bench" "$root" "$build/Meldorns" "$build/bench/bare_window" "$@"
