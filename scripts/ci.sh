#!/usr/bin/env bash
# The checks CI runs after ./scripts/test.sh, so that a memory fault fails the submission:
#   1. a build with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and its unit,
#      app and fuzz-replay tests (the end-to-end tests under Xvfb are left to the plain build);
#   2. every fuzz target under libFuzzer with clang, ASan and UBSan for FUZZ_SECONDS (60) each,
#      two at a time (scripts/fuzz.sh);
#   3. the device and its tests built for 64-bit Arm, where no fast path is built, and run under
#      qemu-user (scripts/cross-test-arm64.sh, build-arm64/).
# Each step prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."

step() {
  local started=$SECONDS
  echo "ci: $1" >&2
  shift
  "$@"
  echo "ci: done in $((SECONDS - started)) s" >&2
}

# Benchmarks are left out there: they are never run in CI.
step "sanitizer build" env BUILD_DIR=build-asan ./scripts/build.sh -DTESSALOON_SANITIZE=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=TRUE
# Any sanitizer report (a memory fault, a leak, undefined behaviour) fails the test that caused it.
# No quarantine: freed memory is handed out again at once, as without the sanitizer, so that a
# read of stale heap values (which a fresh allocation would hide behind ASan's own fill) shows.
step "sanitizer tests" env UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=quarantine_size_mb=0 \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -E '^e2e\.'
step "fuzzing" env BUILD_DIR=build-fuzz ./scripts/fuzz.sh
step "arm64 device tests" ./scripts/cross-test-arm64.sh
