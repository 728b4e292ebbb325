#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# --fuzz: also the compiler of `make fuzz` (clang-16 with libFuzzer).
set -euo pipefail

packages=(
  cmake g++ ninja-build ccache pkg-config make dpkg
  libgtest-dev libgmock-dev libbenchmark-dev liblua5.4-dev lua5.4 libimagequant-dev libsquish-dev
  libsdl2-dev zlib1g-dev libpng-dev libjpeg-dev libgif-dev
  libgl-dev libegl-dev libgl1-mesa-dri xvfb xauth xdotool
  # Model files written by other programs, read by the converter's tests
  # from where the package puts them; nothing of it enters the project.
  assimp-testmodels
)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-16 libclang-rt-16-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
