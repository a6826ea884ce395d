#!/usr/bin/env bash
# Writes the screenshots of docs/screenshots/ by running the demo headless from the repository's
# root with tools/screenshots.script. Usage: tools/make_screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
mkdir -p docs/screenshots
exec "$BUILD_DIR/app/d3d_tessaloon" --backend=headless --script=tools/screenshots.script \
  --screenshot-dir=docs/screenshots
