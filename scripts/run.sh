#!/usr/bin/env bash
# Builds the program and runs it from the repository root, where it finds Media/. With a display
# it opens the window; without one it runs headless and writes screenshots of each state into
# screenshots/. Extra arguments go to the program's launcher (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
exe="$BUILD_DIR/app/d3d_tessaloon"
if [ ! -x "$exe" ]; then
  echo "run: built what exists; the program itself ($exe) is not part of the build yet." >&2
  exit 0
fi
mkdir -p screenshots
exec "$exe" --screenshot-dir=screenshots "$@"
