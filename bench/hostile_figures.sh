#!/usr/bin/env bash
# The figures for hostile picture files and for the decoder's speed, on this machine:
#
#   bash bench/hostile_figures.sh [revision to compare the decoder with, default main]
#
# 1. For each hostile file, the game started headless (bench/start_figures.cpp) from a copy
#    of assets/ holding it: the time to the first frame, whether START then starts a game,
#    the peak resident memory and the lines on standard error. A start that takes more than
#    60 s is stopped and shown as such.
# 2. The decode time of the eight start-up pictures (bench/decode_bench.cpp), built from this
#    tree and from the revision, run in turns in one go: the fastest and the median turn.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before_rev=${1:-main}
jobs=$(nproc)
after="$root/build/figures"
before="$root/build/figures-before"

cmake -S "$root" -B "$after" -DCMAKE_BUILD_TYPE=Release -DMELDORNS_TESTS=OFF > /dev/null
cmake --build "$after" -j"$jobs" --target start_figures decode_bench > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy of assets/ broken by the case; prints its folder.
fresh() {
  local dir="$work/$1"
  mkdir -p "$dir"
  cp -r "$root/assets" "$dir/assets"
  echo "$dir"
}

# Sets the size in a PNG header and makes the header's checksum right again.
declare_size() {  # declare_size <file> <width> <height>
  python3 - "$@" <<'PY'
import struct, sys, zlib
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = bytearray(open(path, 'rb').read())
data[16:24] = struct.pack('>II', w, h)
data[29:33] = struct.pack('>I', zlib.crc32(bytes(data[12:29])))
open(path, 'wb').write(data)
PY
}

# A real RGB picture of zeros, every row there.
real_picture() {  # real_picture <file> <width> <height>
  python3 - "$@" <<'PY'
import struct, sys, zlib
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
z = zlib.compressobj(9)
row = bytes(1 + 3 * w)
parts = [z.compress(row) for _ in range(h)] + [z.flush()]
with open(path, 'wb') as out:
    out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)))
    out.write(chunk(b'IDAT', b''.join(parts)) + chunk(b'IEND', b''))
PY
}

cases=0
run_case() {  # run_case <name> <folder>: three starts; the median time, the largest peak
  local name=$1 dir=$2 out err status times="" peaks="" started=""
  cases=$((cases + 1))
  out="$work/case$cases.out"
  err="$work/case$cases.err"
  printf '%s\n' "--- $name"
  for _ in 1 2 3; do
    status=0
    (cd "$dir" && timeout 60 "$after/bench/start_figures" > "$out" 2> "$err") || status=$?
    if [ "$status" = 124 ]; then
      echo "    did not reach its first frame within 60 s (stopped)"
      break
    elif [ "$status" != 0 ]; then
      echo "    exited with $status"
      break
    fi
    times="$times $(sed -n 's/.*first_frame_ms=\([0-9]*\).*/\1/p' "$out")"
    peaks="$peaks $(sed -n 's/.*peak_mb=\([0-9]*\).*/\1/p' "$out")"
    started=$(sed -n 's/.*started=\([a-z]*\).*/\1/p' "$out")
  done
  if [ -n "$times" ]; then
    echo "    first frame $(printf '%s\n' $times | sort -n | sed -n 2p) ms (median of 3)," \
      "peak $(printf '%s\n' $peaks | sort -n | tail -1) MB, START starts a game: $started"
  fi
  echo "    $(wc -l < "$err") line(s) on standard error:"
  sed 's/^/      /' "$err"
}

echo "Hostile picture files, the game started headless (Release build):"
d=$(fresh intact); run_case "the game's own pictures" "$d"
d=$(fresh declared); cp "$d/assets/numbers/0.png" "$d/assets/foreground.png"
declare_size "$d/assets/foreground.png" 30000 30000
run_case "foreground.png: a $(stat -c %s "$d/assets/foreground.png")-byte PNG declaring 30000 x 30000" "$d"
d=$(fresh declared-65535); declare_size "$d/assets/cube.png" 65535 65535
run_case "cube.png: a $(stat -c %s "$d/assets/cube.png")-byte PNG declaring 65535 x 65535" "$d"
d=$(fresh real); real_picture "$d/assets/foreground.png" 30000 30000
run_case "foreground.png: a real 30000 x 30000 PNG of $(( $(stat -c %s "$d/assets/foreground.png") / 1000 )) kB" "$d"
d=$(fresh sparse); truncate -s 0 "$d/assets/background.png"; truncate -s 1G "$d/assets/background.png"
run_case "background.png: a 1 GB sparse file" "$d"
d=$(fresh fifo); rm "$d/assets/foreground.png"; mkfifo "$d/assets/foreground.png"
run_case "foreground.png: a FIFO" "$d"
d=$(fresh loop); rm -r "$d/assets"; ln -s assets "$d/assets"
run_case "assets: a symlink loop" "$d"
d="$work/elsewhere"; mkdir -p "$d"
run_case "started from a folder without assets/" "$d"

echo
echo "Decode time of the eight start-up pictures (BM_LoadStartupPictures), this tree against $before_rev:"
rm -rf "$before"
mkdir -p "$before/src"
git -C "$root" archive "$before_rev" | tar -x -C "$before/src"
cmake -S "$before/src" -B "$before" -DCMAKE_BUILD_TYPE=Release -DMELDORNS_TESTS=OFF > /dev/null
cmake --build "$before" -j"$jobs" --target decode_bench > /dev/null
cd "$root"  # decode_bench reads assets/ from here: both decode the same pictures
: > "$work/before.txt"
: > "$work/after.txt"
turns=12
for _ in $(seq "$turns"); do
  for side in before after; do
    build=$before
    [ "$side" = after ] && build=$after
    "$build/bench/decode_bench" --benchmark_filter='^BM_LoadStartupPictures$' \
      --benchmark_min_time=0.3 --benchmark_color=false 2> /dev/null |
      awk '$1 == "BM_LoadStartupPictures" { print $4, $5 }' >> "$work/$side.txt"
  done
done
# CPU time per load of all eight: the fastest turn (the least disturbed by other work on
# the machine) and the median one.
figures() {
  sort -n "$1" | awk -v n="$turns" '
    NR == 1 { low = $1; unit = $2 } NR == int((n + 1) / 2) { mid = $1 }
    END { printf "fastest %s %s, median %s %s\n", low, unit, mid, unit }'
}
echo "  ($turns turns of each, run in turns; CPU time of one load of all eight)"
printf '  %-12s %s\n' "$before_rev:" "$(figures "$work/before.txt")"
printf '  %-12s %s\n' "this tree:" "$(figures "$work/after.txt")"
