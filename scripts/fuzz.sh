#!/usr/bin/env bash
# Builds the libFuzzer binaries (clang, ASan, UBSan, the libraries under test instrumented) and
# runs every fuzz target for a while, two at a time, each from its seeds in fuzz/*/seeds. Prints
# per target the executions and the coverage edges reached; fails when a target finds a crash, a
# sanitizer report, a leak or a hang (the input is kept in the work folder).
#
#   FUZZ_SECONDS=60   how long each target runs
#   FUZZ_JOBS=2       targets run at once
#   BUILD_DIR=build-fuzz
#   FUZZ_WORK=<BUILD_DIR>/fuzz-work   corpora grown in this run, logs and crash inputs
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
FUZZ_JOBS=${FUZZ_JOBS:-2}
BUILD_DIR=${BUILD_DIR:-build-fuzz}
FUZZ_WORK=${FUZZ_WORK:-$BUILD_DIR/fuzz-work}

"$(pwd)/scripts/install-deps.sh" fuzz
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DTESSALOON_LIBFUZZER=ON >/dev/null
cmake --build "$BUILD_DIR" --target fuzzers -j "$(nproc)"

# target name -> its seed folder
declare -A seeds=(
  [assembler_fuzzer]=fuzz/assembler/seeds
  [shader_validator_fuzzer]=fuzz/shader_validator/seeds
  [texture_bmp_fuzzer]=fuzz/textures/seeds/bmp
  [texture_dds_fuzzer]=fuzz/textures/seeds/dds
  [texture_jpeg_fuzzer]=fuzz/textures/seeds/jpeg
  [texture_png_fuzzer]=fuzz/textures/seeds/png
  [texture_tga_fuzzer]=fuzz/textures/seeds/tga
  [win32_script_fuzzer]=fuzz/win32/seeds
  [xfile_fuzzer]=fuzz/xfile/seeds
)

run_one() {
  local name=$1 binary work
  binary=$(find "$BUILD_DIR/fuzz" -type f -name "$name" -perm -u+x | head -n 1)
  work="$FUZZ_WORK/$name"
  mkdir -p "$work/corpus"
  if [ -z "$binary" ]; then
    echo "$name: not built" >"$work/log"
    return 1
  fi
  # New inputs go into the work corpus; the seed folder is only read. -timeout: an input that
  # takes 10 s is a hang.
  timeout $((FUZZ_SECONDS + 120)) "$binary" -max_total_time="$FUZZ_SECONDS" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/corpus" "${seeds[$name]}" >"$work/log" 2>&1
}

mkdir -p "$FUZZ_WORK"
status=0
pids=()
names=()
for name in $(printf '%s\n' "${!seeds[@]}" | sort); do
  while [ "$(jobs -rp | wc -l)" -ge "$FUZZ_JOBS" ]; do wait -n || true; done
  run_one "$name" &
  pids+=($!)
  names+=("$name")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    status=1
    echo "fuzz: ${names[$i]} FAILED; the end of its log:" >&2
    tail -n 40 "$FUZZ_WORK/${names[$i]}/log" >&2
  fi
done

printf '%-26s %12s %8s\n' target executions edges
for name in "${names[@]}"; do
  log="$FUZZ_WORK/$name/log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  printf '%-26s %12s %8s\n' "$name" "${execs:-?}" "${edges:-?}"
done
exit $status
