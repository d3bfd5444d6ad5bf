#!/usr/bin/env bash
# Plants faults one at a time in a scratch copy of the tree and tells which of them the
# headless test suites catch. Slow (one rebuild and one run of the suites per fault), so it
# is not part of scripts/test.sh.
#
#   bash tools/plant_faults.sh [--rev REV] [--faults FILE] [--out FILE] [--keep] [--check] [ID...]
#
#   --rev REV     copy the tree as committed at REV (default: the working tree as it is)
#   --faults FILE the list of faults (default: tools/faults.txt beside this script)
#   --out FILE    also write the results there, one "result<TAB>id<TAB>tests" line each
#   --keep        leave the scratch copy in /tmp
#   --check       only check that every fault can be planted in this tree (no build)
#   ID...         plant only these faults
#
# The suites are built once, without sanitizers, in the scratch copy, and must pass there
# before anything is planted. Each fault is then applied, built and tested, and taken out
# again. Results: "caught" (some suite failed; the first failing tests are named), "MISSED"
# (every suite passed), "no-build" (the planted code does not compile) and "n/a" (its file
# or its text is not in this tree). A missed fault whose entry carries a note is one that
# changes nothing anyone can see; the note says why. A fault planted in the program that
# draws the artwork (tools/make_assets.cpp) is tested on the pictures it then draws.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
rev=""
faults="$here/faults.txt"
out=""
keep=0
check=0
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rev) rev=$2; shift 2 ;;
    --faults) faults=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --out) out=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --check) check=1; shift ;;
    -h|--help) sed -n '2,23p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) only+=("$1"); shift ;;
  esac
done
[ -f "$faults" ] || { echo "no list of faults at $faults" >&2; exit 2; }
jobs=$(nproc)

scratch=$(mktemp -d /tmp/meldorns-faults.XXXXXX)
cleanup() { [ "$keep" -eq 1 ] && echo "scratch copy kept in $scratch" || rm -rf "$scratch"; }
trap cleanup EXIT

echo "== copying the tree${rev:+ at $rev} to $scratch"
if [ -n "$rev" ]; then
  git -C "$root" archive "$rev" | tar -x -C "$scratch" || exit 1
else
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$scratch" || exit 1
fi

build="$scratch/build"
log="$scratch/log"

# Runs the headless suites; prints the names of the failing tests (none when all pass).
run_suites() {
  ctest --test-dir "$build" -LE window -j"$jobs" --timeout 300 >"$log" 2>&1
  local rc=$?
  if [ $rc -ne 0 ]; then
    local failed
    failed=$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (.*/\1/p' "$log")
    [ -n "$failed" ] && echo "$failed" || echo "(ctest failed without naming a test)"
  fi
  return $rc
}

# Builds the suites once and runs them on the unplanted tree, which must pass.
prepare() {
  echo "== building the suites once (Release, no sanitizers)"
  if ! { cmake -S "$scratch" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMELDORNS_BENCH=OFF &&
         cmake --build "$build" -j"$jobs"; } >"$log" 2>&1; then
    tail -30 "$log"
    echo "the unplanted tree does not build" >&2
    exit 1
  fi
  echo "== running the suites on the unplanted tree"
  local failing
  if ! failing=$(run_suites); then
    echo "the unplanted tree fails its suites:" >&2
    echo "$failing" >&2
    exit 1
  fi
}
[ "$check" -eq 1 ] || prepare

# A fault in the program that draws the artwork shows only in the pictures it draws: they
# are drawn again from the planted program before the suites run, and put back after.
artwork=tools/make_assets.cpp
redraw_assets() {  # redraw_assets <planted file>
  [ "$1" = "$artwork" ] || return 0
  [ -d "$scratch/assets.committed" ] || cp -a "$scratch/assets" "$scratch/assets.committed"
  "$build/tools/make_assets" "$scratch/assets" >>"$log" 2>&1
}
restore_assets() {
  [ -d "$scratch/assets.committed" ] || return 0
  rm -rf "$scratch/assets" && cp -a "$scratch/assets.committed" "$scratch/assets"
}

# Applies one literal replacement to a file; "\n" in the texts stands for a new line.
# Exit codes: 0 done, 3 text not found, 4 found more than once (without "all").
replace() {
  perl -e '
    my ($file, $find, $repl, $all) = @ARGV;
    s/\\n/\n/g for ($find, $repl);
    open(my $in, "<", $file) or exit 3;
    local $/; my $text = <$in>; close $in;
    my $count = () = $text =~ /\Q$find\E/g;
    exit 3 if $count == 0;
    exit 4 if $count > 1 && !$all;
    if ($all) { $text =~ s/\Q$find\E/$repl/g } else { $text =~ s/\Q$find\E/$repl/ }
    open(my $o, ">", $file) or exit 5; print $o $text; close $o;
  ' "$@"
}

declare -a ids whats files notes edits
n=-1
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    '#'*|'') continue ;;
    id:*) n=$((n + 1)); ids[$n]=${line#id: }; whats[$n]=""; files[$n]=""; notes[$n]=""; edits[$n]="" ;;
    what:*) whats[$n]=${line#what: } ;;
    file:*) files[$n]=${line#file: } ;;
    note:*) notes[$n]=${line#note: } ;;
    find:*) edits[$n]+="find"$'\x1f'"${line#find: }"$'\x1e' ;;
    find-all:*) edits[$n]+="all"$'\x1f'"${line#find-all: }"$'\x1e' ;;
    repl:*) r=${line#repl:}; edits[$n]+="${r# }"$'\x1e' ;;
    *) echo "faults list: cannot read line: $line" >&2; exit 2 ;;
  esac
done <"$faults"

wanted() {
  [ ${#only[@]} -eq 0 ] && return 0
  local id
  for id in "${only[@]}"; do [ "$id" = "$1" ] && return 0; done
  return 1
}

[ -n "$out" ] && : >"$out"
caught=0 missed=0 other=0
printf '%-9s %-28s %s\n' "result" "fault" "what / caught by"
for i in $(seq 0 "$n"); do
  id=${ids[$i]}
  wanted "$id" || continue
  file="$scratch/${files[$i]}"
  result="" by=""
  if [ ! -f "$file" ]; then
    result="n/a"; by="no ${files[$i]} in this tree"
  else
    cp "$file" "$file.orig"
    IFS=$'\x1e' read -r -d '' -a parts < <(printf '%s' "${edits[$i]}")
    for ((k = 0; k + 1 < ${#parts[@]}; k += 2)); do
      head=${parts[$k]} repl=${parts[$((k + 1))]}
      mode=${head%%$'\x1f'*} find=${head#*$'\x1f'}
      replace "$file" "$find" "$repl" "$([ "$mode" = all ] && echo 1)"
      case $? in
        0) ;;
        3) result="n/a"; by="text not found: $find"; break ;;
        4) result="n/a"; by="text found more than once: $find"; break ;;
        *) result="n/a"; by="cannot rewrite ${files[$i]}"; break ;;
      esac
    done
    if [ -z "$result" ] && [ "$check" -eq 1 ]; then
      result="ok"
    elif [ -z "$result" ]; then
      if ! cmake --build "$build" -j"$jobs" >"$log" 2>&1; then
        result="no-build"; by=$(grep -m1 'error' "$log")
      elif ! redraw_assets "${files[$i]}"; then
        result="no-build"; by="the planted $artwork cannot draw the pictures"
      elif failing=$(run_suites); then
        result="MISSED"; by=${notes[$i]:+left: ${notes[$i]}}
      else
        result="caught"; by=$(echo "$failing" | head -3 | paste -sd ' ')
      fi
    fi
    mv "$file.orig" "$file"
    touch "$file"
    restore_assets
  fi
  case $result in caught|ok) caught=$((caught + 1)) ;; MISSED) missed=$((missed + 1)) ;; *) other=$((other + 1)) ;; esac
  printf '%-9s %-28s %s\n' "$result" "$id" "${whats[$i]}"
  [ -n "$by" ] && printf '%-9s %-28s   %s\n' "" "" "$by"
  [ -n "$out" ] && printf '%s\t%s\t%s\n' "$result" "$id" "$by" >>"$out"
done
if [ "$check" -eq 1 ]; then
  echo "== $caught can be planted, $other cannot"
else
  echo "== $caught caught, $missed missed, $other not planted"
fi
