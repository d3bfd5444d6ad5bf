#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing) the game needs,
# when any is missing. As root it installs them; otherwise it prints the one line to run.
set -euo pipefail

build_pkgs=(cmake ninja-build g++ make pkg-config libsdl2-dev libpng-dev libcairo2-dev libpixman-1-dev libx11-dev fonts-dejavu-core)
# weston and libdecor's plugin (the title bar whose close button the player clicks): the
# Wayland test.
test_pkgs=(libgtest-dev libbenchmark-dev libsdl2-image-dev xvfb x11-utils libxtst-dev libxdamage-dev weston
           libdecor-0-plugin-1-cairo)

pkgs=("${build_pkgs[@]}")
if [[ "${1:-}" == "test" ]]; then pkgs+=("${test_pkgs[@]}"); fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These Debian packages are missing. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
