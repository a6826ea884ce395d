#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: packages already present are
# skipped, and apt is only consulted when something is missing. With the argument "fuzz" it also
# installs what the libFuzzer build needs (clang and its sanitizer and fuzzer runtimes); with
# "arm64", what the device's cross build for 64-bit Arm needs (the cross compiler, qemu-user and
# GoogleTest's sources).
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  # image and archive decoding (texture files, compressed X files)
  libpng-dev libjpeg-dev zlib1g-dev libstb-dev
  # desktop backend
  libgtk-3-dev
  # end-to-end tests in a real X server, and tools that write files we check our readers against
  xvfb xdotool x11-apps openbox imagemagick assimp-utils libnvtt-bin
  # the package and its desktop entry: dpkg-shlibdeps finds its dependencies, the entry is checked
  dpkg-dev desktop-file-utils
  # the Earth image the media builder starts from (a procedural planet is used without it)
  xplanet-images
)
if [ "${1:-}" = "fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
if [ "${1:-}" = "arm64" ]; then
  packages+=(g++-aarch64-linux-gnu qemu-user googletest)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
