#!/usr/bin/env bash
# The play command's road, first start and later ones, run on a copy of the scripts with
# stand-ins for cmake and dpkg-query that record how they are called and a stand-in game
# that records where it starts. Nothing is built; it takes a few seconds.
#   play_test.sh <repo root>
set -u
src=${1:?usage: play_test.sh <repo root>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL - $1"
  failures=$((failures + 1))
}

# A folder that looks like the game's to the play command: its scripts, no build tree.
root="$work/game"
mkdir -p "$root/scripts" "$work/bin"
cp "$src/scripts/play.sh" "$src/scripts/packages.sh" "$root/scripts/"
log="$work/log"

cat > "$work/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
echo "dpkg-query" >> "$PLAY_LOG"
echo "install ok installed"
EOF
# cmake: a configure writes the files of a configured tree; a build "builds" the game,
# or fails while $work/break-build exists (once: the file is removed).
cat > "$work/bin/cmake" <<'EOF'
#!/usr/bin/env bash
echo "cmake $*" >> "$PLAY_LOG"
if [[ "$1" == "--build" ]]; then
  if [[ -e "$PLAY_WORK/break-build" ]]; then rm "$PLAY_WORK/break-build"; exit 1; fi
  printf '#!/usr/bin/env bash\necho "game in $PWD" >> "$PLAY_LOG"\n' > "$2/Meldorns"
  chmod +x "$2/Meldorns"
  echo "[100%] Built target Meldorns"
  exit 0
fi
while [[ $# -gt 0 ]]; do
  case "$1" in
    -S) home=$2; shift ;;
    -B) tree=$2; shift ;;
  esac
  shift
done
mkdir -p "$tree"
echo "CMAKE_HOME_DIRECTORY:INTERNAL=$home" > "$tree/CMakeCache.txt"
touch "$tree/build.ninja"
EOF
chmod +x "$work/bin/"*

# Runs the play command once; its output goes to $work/out, the calls to $log.
play() {
  : > "$log"
  PATH="$work/bin:$PATH" PLAY_LOG="$log" PLAY_WORK="$work" bash "$root/scripts/play.sh" > "$work/out" 2>&1
}
calls() { grep -c "$1" "$log"; }

# The configure calls of the last start, each as its options in a fixed order (an option
# that takes a value joined to it), so that the whole call is compared, whatever the order
# the play command gives them in.
configures() {
  grep "^cmake -S" "$log" | while read -r -a words; do
    local i options=()
    for ((i = 1; i < ${#words[@]}; i++)); do
      case "${words[$i]}" in
        -S|-B|-G) options+=("${words[$i]}=${words[$((i + 1))]}"); i=$((i + 1)) ;;
        *) options+=("${words[$i]}") ;;
      esac
    done
    printf '%s\n' "${options[@]}" | LC_ALL=C sort | paste -sd ' '
  done
}
# What the play command must configure: build/release for this folder, with Ninja, as
# players get the game (Release, without the tests and the benchmarks), and nothing else.
wanted_configure=$(printf '%s\n' "-S=$root" "-B=$root/build/release" "-G=Ninja" -DCMAKE_BUILD_TYPE=Release \
  -DMELDORNS_TESTS=OFF -DMELDORNS_BENCH=OFF | LC_ALL=C sort | paste -sd ' ')

# 1. The first start says what happens, checks the packages, configures and builds.
play || fail "the first start failed: $(cat "$work/out")"
grep -q "^First start: building the game" "$work/out" || fail "the first start says nothing about the build"
[[ $(calls "^dpkg-query") -gt 0 ]] || fail "the first start checks no packages"
[[ "$(configures)" == "$wanted_configure" ]] ||
  fail "the first start does not configure build/release once, as players get it: $(grep '^cmake -S' "$log")"
[[ $(calls "^cmake --build $root/build/release") -eq 1 ]] || fail "the first start does not build once"
grep -qxF "game in $root" "$log" || fail "the game did not start in the folder that holds assets/"

# 2. A later start goes straight to the build tool and the game, and prints nothing.
play || fail "a later start failed: $(cat "$work/out")"
[[ $(calls "^dpkg-query") -eq 0 ]] || fail "a later start checks the packages again"
[[ $(calls "^cmake -S") -eq 0 ]] || fail "a later start configures again"
[[ $(calls "^cmake --build $root/build/release") -eq 1 ]] || fail "a later start does not build once"
grep -qxF "game in $root" "$log" || fail "a later start did not start the game"
[[ ! -s "$work/out" ]] || fail "a later start printed: $(cat "$work/out")"

# 3. A build tree configured for another folder (the folder was moved) is configured anew.
sed -i "s|=.*|=$work/elsewhere|" "$root/build/release/CMakeCache.txt"
play || fail "the start after a move failed: $(cat "$work/out")"
[[ "$(configures)" == "$wanted_configure" ]] ||
  fail "a tree made for another folder is not configured anew, as players get it: $(grep '^cmake -S' "$log")"

# 4. A failing build in a configured tree checks the packages and tries once more.
touch "$work/break-build"
play || fail "the start after a failed build failed: $(cat "$work/out")"
[[ $(calls "^dpkg-query") -gt 0 ]] || fail "a failed build does not check the packages"
[[ $(calls "^cmake --build") -eq 2 ]] || fail "a failed build is not tried once more"
grep -qxF "game in $root" "$log" || fail "the game did not start after the second try"

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS - the play command's first and later starts"
