#!/usr/bin/env bash
# Runs every libFuzzer target built in <build-dir>/fuzz/ for FUZZ_SECONDS seconds each (default 60),
# starting from its seed corpus tests/data/fuzz/<target>/ and its dictionary
# tests/data/fuzz/<target>.dict when they exist. Inputs the fuzzer finds go to a scratch directory
# (the committed seeds stay as they are); a crashing input is kept under
# <build-dir>/fuzz-artifacts/<target>/ and the fuzzer's log under <build-dir>/fuzz-logs/.
# Fails when any target crashes, leaks, hangs or runs out of memory, or when none was built.
set -euo pipefail

build=${1:?usage: run-fuzzers.sh <build-dir>}
seconds=${FUZZ_SECONDS:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
data="$root/tests/data/fuzz"

targets=()
if [ -d "$build/fuzz" ]; then
  while IFS= read -r -d '' t; do targets+=("$t"); done \
    < <(find "$build/fuzz" -maxdepth 1 -type f -executable -print0 | sort -z)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "run-fuzzers: no fuzz targets built in $build/fuzz (configure with -DCORVANE_FUZZ=ON)" >&2
  exit 1
fi

mkdir -p "$build/fuzz-logs"
passed=0
failed=()
for target in "${targets[@]}"; do
  name=$(basename "$target")
  scratch=$(mktemp -d)
  artifacts="$build/fuzz-artifacts/$name"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$artifacts"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$artifacts/")
  [ -f "$data/$name.dict" ] && args+=(-dict="$data/$name.dict")
  corpus=("$scratch")
  [ -d "$data/$name" ] && corpus+=("$data/$name")

  echo "run-fuzzers: $name for ${seconds}s"
  if UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$target" "${args[@]}" "${corpus[@]}" \
      >"$log" 2>&1; then
    passed=$((passed + 1))
    grep -E '^stat::number_of_executed_units|^Done ' "$log" | sed "s/^/  /" || true
  else
    failed+=("$name")
    echo "run-fuzzers: $name FAILED (log: $log, inputs: $artifacts/)" >&2
    tail -n 40 "$log" >&2
  fi
  rm -rf "$scratch"
done

echo "fuzz: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
