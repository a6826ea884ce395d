#!/usr/bin/env bash
# Builds what the program needs (the program, its media and its icon; not the tests, benchmarks
# and fuzz targets, which ./scripts/test.sh builds) and runs it from the repository root. With a
# display it opens the window; without one it runs headless and writes screenshots of each state
# into screenshots/. Extra arguments go to the program's launcher (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
echo "run: building the program and its media only (./scripts/test.sh builds everything)" >&2
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target d3d_tessaloon tessaloon_media_files tessaloon_icon_files
mkdir -p screenshots
exec "$BUILD_DIR/app/d3d_tessaloon" --screenshot-dir=screenshots "$@"
