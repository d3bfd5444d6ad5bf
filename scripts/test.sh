#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the headless suites under
# AddressSanitizer and UndefinedBehaviorSanitizer (leak checks on), then the real-window
# test against the game as players get it, under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/scripts/packages.sh" test

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"

cmake -S "$root" -B "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DMELDORNS_SANITIZE=ON \
  -DMELDORNS_BENCH=OFF > /dev/null
cmake --build "$root/build/sanitize" -j"$jobs"
ctest --test-dir "$root/build/sanitize" --output-on-failure -j"$jobs"

# The tests are asked for by name: a tree that the play command configured has them off.
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DMELDORNS_TESTS=ON \
  -DMELDORNS_BENCH=OFF > /dev/null
cmake --build "$root/build/release" -j"$jobs" --target Meldorns window_driver wayland_driver stale_wakeups_test \
  sturdy_driver refuse_threads
ctest --test-dir "$root/build/release" --output-on-failure -L window
