#!/usr/bin/env bash
# Builds everything and runs every test (unit, app, fuzz replays, end-to-end under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" "$@"
