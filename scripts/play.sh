#!/usr/bin/env bash
# Builds the game as players get it and starts it. The first time it installs what is
# missing and configures and compiles everything; later starts only let the build tool
# bring build/release up to date (usually nothing to do) and start the game at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"

# A build tree that was configured here, for this folder, needs no package check and no
# configure step: `cmake --build` re-runs the configure by itself when a CMake file changed.
configured() {
  [[ -f "$build/CMakeCache.txt" ]] &&
    { [[ -f "$build/Makefile" ]] || [[ -f "$build/build.ninja" ]]; } &&
    grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"
}

# The build's own lines, less the ones that only say that nothing needs doing.
build_game() {
  cmake --build "$build" -j"$(nproc)" --target Meldorns |
    { grep --line-buffered -v -e '^\[ *[0-9]*%\] Built target ' -e '^ninja: no work to do' \
        -e 'Re-checking globbed directories' || true; }
}

if configured; then
  if ! build_game; then
    # A package that went missing since the first build shows up here: check them, then
    # try once more.
    bash "$root/scripts/packages.sh"
    build_game
  fi
else
  echo "First start: building the game in build/release/ (about 20 seconds on 8 cores," \
    "a minute or two on 2; later starts take under a second)."
  bash "$root/scripts/packages.sh"
  # Ninja finds an up-to-date tree up to date in a fraction of a second, where make's
  # recursive check takes seconds: it decides how quickly every later start begins.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DMELDORNS_TESTS=OFF -DMELDORNS_BENCH=OFF > /dev/null
  build_game
fi

# The game reads its pictures from assets/, relative to the folder it runs in.
cd "$root"
exec "$build/Meldorns"
