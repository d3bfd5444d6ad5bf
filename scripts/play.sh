#!/usr/bin/env bash
# Installs what is missing, builds the game as players get it, and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/packages.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
  -DMELDORNS_TESTS=OFF -DMELDORNS_BENCH=OFF > /dev/null
cmake --build "$root/build/release" -j"$(nproc)" --target Meldorns
# The game reads its pictures from assets/, relative to the folder it runs in.
cd "$root"
exec "$root/build/release/Meldorns"
