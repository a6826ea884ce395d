#!/usr/bin/env bash
# Builds the software Direct3D 9 device and its tests for 64-bit Arm (where the fast paths'
# x86-64 kernels are left out and the general paths draw everything) with Debian's cross
# compiler, and runs d3d9_tests and d3d9_pipeline_tests under qemu-user. Only the device is built
# (cmake/device_only), headless: no GTK, no program. Installs its Debian packages when missing
# (scripts/install-deps.sh arm64; as root or with sudo). BUILD_DIR (build-arm64) is where it
# builds; JOBS (nproc) how many compilers run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-arm64}
JOBS=${JOBS:-$(nproc)}

"$(pwd)/scripts/install-deps.sh" arm64

cmake -S cmake/device_only -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/aarch64-linux-gnu.cmake" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target d3d9_tests d3d9_pipeline_tests
# Each executable runs as one process (ctest would start the emulator once per test).
status=0
for t in d3d9/d3d9_tests d3d9_pipeline/d3d9_pipeline_tests; do
  echo "cross-test-arm64: ${t#*/} under qemu-aarch64" >&2
  qemu-aarch64 -L /usr/aarch64-linux-gnu "$BUILD_DIR/tests/$t" --gtest_brief=1 || status=1
done
exit $status
