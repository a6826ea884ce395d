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
#   FUZZ_MERGE=1      afterwards, add to each seed folder the grown inputs that reach new
#                     edges (libFuzzer -merge=1 -use_counters=0), for committing
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
FUZZ_JOBS=${FUZZ_JOBS:-2}
BUILD_DIR=${BUILD_DIR:-build-fuzz}
FUZZ_WORK=${FUZZ_WORK:-$BUILD_DIR/fuzz-work}

"$(pwd)/scripts/install-deps.sh" fuzz
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DTESSALOON_LIBFUZZER=ON >/dev/null
cmake --build "$BUILD_DIR" --target fuzzers -j "$(nproc)"

# One line per target: name, binary, seed folder (written by fuzz/CMakeLists.txt).
declare -A binaries seeds
while read -r name binary seed; do
  [ -n "$name" ] || continue
  binaries[$name]=$binary
  seeds[$name]=$seed
done <"$BUILD_DIR/fuzz/fuzzers.txt"

run_one() {
  local name=$1 work="$FUZZ_WORK/$1"
  mkdir -p "$work/corpus"
  # New inputs go into the work corpus; the seed folder is only read. -timeout: an input that
  # takes 10 s is a hang.
  timeout $((FUZZ_SECONDS + 120)) "${binaries[$name]}" -max_total_time="$FUZZ_SECONDS" -timeout=10 \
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

if [ "${FUZZ_MERGE:-0}" = 1 ] && [ $status -eq 0 ]; then
  for name in "${names[@]}"; do
    "${binaries[$name]}" -merge=1 -use_counters=0 "${seeds[$name]}" "$FUZZ_WORK/$name/corpus" >"$FUZZ_WORK/$name/merge.log" 2>&1
    echo "fuzz: $name: $(ls "${seeds[$name]}" | wc -l) seeds"
  done
fi
exit $status
