#!/usr/bin/env bash
# Builds the program, its media and its icon, and makes the Debian package with CPack:
# $BUILD_DIR/d3d-tessaloon_<version>_<architecture>.deb (BUILD_DIR is build/ unless set). The
# package installs under /usr and depends on the libraries the executable links.
# Install it with: sudo apt install ./build/d3d-tessaloon_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target d3d_tessaloon tessaloon_media_files tessaloon_icon_files
cd "$BUILD_DIR"
cpack -G DEB >/dev/null
package=$(ls -t d3d-tessaloon_*.deb | head -1)
echo "package: $BUILD_DIR/$package"
