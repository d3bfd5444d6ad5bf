#!/usr/bin/env bash
# Installs what is missing, builds a Release tree with the benchmarks (build/bench), and
# prints the figures that matter beside their goals: a move on the full board and the
# worst-case end check, one frame of the busiest scene, the frames drawn while idle, and
# then the game as a process in a real window, drawn in software and through GL, next to
# a bare SDL2 window opened both ways.
# Each timed figure is the median of five repetitions.
#   bench.sh [--today <build tree>]
# --today adds another revision's busiest frame and game (a tree that this script made in
# a checkout of that revision) to the same run, as the figures to beat.
set -euo pipefail
today=
if [ "${1:-}" = "--today" ] && [ -n "${2:-}" ]; then
  today=$(cd "$2" && pwd)
  for f in "$today/Meldorns" "$today/bench/frame_bench"; do
    [ -x "$f" ] || { echo "bench.sh: $f is missing; run scripts/bench.sh in that checkout first" >&2; exit 2; }
  done
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--today <build tree>]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
build="$root/build/bench"
bash "$root/scripts/packages.sh" test

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMELDORNS_TESTS=ON \
  -DMELDORNS_BENCH=ON > /dev/null
cmake --build "$build" -j"$jobs" --target board_bench frame_bench > /dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$root"  # the game finds its pictures in assets/ from here
run() {  # run <benchmark program> <filter> <output file>
  "$1" --benchmark_filter="$2" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_color=false > "$3" 2> "$3.err" || { cat "$3" "$3.err" >&2; exit 1; }
}
echo "Running the headless benchmarks..."
run "$build/bench/board_bench" '^(BM_AcceptedMove|BM_EndCheckDeadBoard)$' "$out/board.txt"
run "$build/bench/frame_bench" '^(BM_BusiestFrame|BM_IdleFrames)' "$out/frame.txt"
if [ -n "$today" ]; then
  run "$today/bench/frame_bench" '^BM_BusiestFrame$' "$out/today.txt"
fi

# The median lines: "BM_Name_median <real> <unit> <cpu> <unit> <iterations> [counter=value]".
# Prints "<real time in microseconds> <value of counter>" for one benchmark.
figure() {  # figure <file> <benchmark name> [counter]
  awk -v name="$2_median" -v counter="${3:-}" '
    $1 == name {
      t = $2; u = $3
      if (u == "ns") t /= 1000; else if (u == "ms") t *= 1000; else if (u == "s") t *= 1000000
      c = "-"
      for (i = 4; i <= NF; i++) if (counter != "" && index($i, counter "=") == 1) c = substr($i, length(counter) + 2)
      printf "%s %s\n", t, c
      found = 1
    }
    END { if (!found) exit 1 }' "$1"
}
row() {  # row <what> <measured> <unit> <goal text> <ok: 1 or 0>
  printf "%-46s %12s %-3s %-12s %s\n" "$1" "$2" "$3" "$4" "$([ "$5" = 1 ] && echo ok || echo over)"
}
under() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }' && echo 1 || echo 0; }

read -r move _ < <(figure "$out/board.txt" BM_AcceptedMove)
read -r endcheck _ < <(figure "$out/board.txt" BM_EndCheckDeadBoard)
read -r frame _ < <(figure "$out/frame.txt" BM_BusiestFrame)
read -r _ idle < <(figure "$out/frame.txt" "BM_IdleFrames/iterations:10" frames)

echo
printf "%-46s %12s %-3s %s\n" "figure (headless, median of 5)" "measured" "" "goal"
row "a move on the full board (BM_AcceptedMove)" "$(printf %.1f "$move")" "us" "< 50 us" "$(under "$move" 50)"
row "worst-case end check (BM_EndCheckDeadBoard)" "$(printf %.1f "$endcheck")" "us" "< 50 us" "$(under "$endcheck" 50)"
row "busiest frame, 600x800 (BM_BusiestFrame)" "$(printf %.0f "$frame")" "us" "< 2000 us" "$(under "$frame" 2000)"
if [ -n "$today" ]; then
  read -r todayFrame _ < <(figure "$out/today.txt" BM_BusiestFrame)
  row "  the same frame in --today's tree" "$(printf %.0f "$todayFrame")" "us" "not faster" "$(under "$frame" "$todayFrame")"
fi
row "frames drawn in 5 s idle (BM_IdleFrames)" "$(printf %.0f "$idle")" "" "0" "$(under "$idle" 0.5)"

echo
if [ -f "$root/bench/run_process_bench.sh" ]; then
  echo "The game as a process in a real window, beside a bare SDL2 window (some minutes):"
  if cmake --build "$build" -j"$jobs" --target Meldorns process_bench bare_window > "$out/build.txt" 2>&1; then
    bash "$root/bench/run_process_bench.sh" "$build" ${today:+--today "$today/Meldorns"}
  else
    echo "process figures: not available (the process benchmark does not build here:"
    grep -m 3 -iE "error|no rule" "$out/build.txt" | sed 's/^/  /' || true
    echo ")"
  fi
else
  echo "process figures: not available (bench/run_process_bench.sh does not exist yet)"
fi
