#!/usr/bin/env bash
# Times corvane against the tools a lab's integration engineer would otherwise use for the same
# job, in the same run, after checking that every tool's outputs agree byte for byte.
#   W1: one CSV of 1,000,000 rows through the benchmark spec (two outputs, one filtered and
#       sorted in natural order).
#   W2: 3,000 CSVs of 30 rows through the same spec, every original archived.
# Peers: pandas and the csv module (one /usr/bin/python3 process over all files each) and Miller;
# the floor is a plain copy of the bytes (W2: a copy and a move of each file).
# Prints each tool's median wall time and peak memory (/usr/bin/time -v), and corvane's ratios.
# Usage: bench/run_bench.sh [build-dir]
# RUNS_W1 and RUNS_W2 set the repetitions (default 3 and 5); a tool whose first run takes longer
# than SLOW_SECONDS (default 30) is run once. WORKLOADS picks the workloads (default "w1 w2").
set -euo pipefail
# Seconds with a decimal point whatever the caller's locale (the clock below and awk read them).
unset LC_ALL
export LC_NUMERIC=C
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
case "$build" in /*) ;; *) build="$root/$build" ;; esac
bin="$build/src/corvane"
py=/usr/bin/python3
runs_w1=${RUNS_W1:-3}
runs_w2=${RUNS_W2:-5}
slow=${SLOW_SECONDS:-30}
[ -x "$bin" ] || { echo "run_bench: $bin not found; build first" >&2; exit 1; }
for tool in /usr/bin/time mlr; do
  command -v "$tool" >/dev/null || { echo "run_bench: $tool missing (scripts/install-deps.sh)" >&2; exit 1; }
done

scratch="$build/bench-run"
mkdir -p "$scratch"
spec="$scratch/spec.json"
"$py" "$here/run_bench/make_spec.py" > "$spec"
workloads=${WORKLOADS:-w1 w2}
case " $workloads " in *" w1 "*)
  [ -f "$scratch/data/w1/results.csv" ] || "$py" "$here/run_bench/gen.py" w1 "$scratch/data/w1" ;;
esac
case " $workloads " in *" w2 "*)
  [ -d "$scratch/data/w2" ] && [ "$(ls "$scratch/data/w2" | wc -l)" = 3000 ] ||
    { rm -rf "$scratch/data/w2"; "$py" "$here/run_bench/gen.py" w2 "$scratch/data/w2"; } ;;
esac

calc() { awk "BEGIN {printf \"%.6f\", $*}"; }

# Commands per tool; each reads $work/in, writes $work/out and (W2) archives to $work/archive.
tool_cmd() {
  local tool=$1 work=$2 archive=$3
  case $tool in
    corvane)
      echo "$bin run --spec $spec --in $work/in --out $work/out --archive $work/archive --runlog $work/run.jsonl" ;;
    pandas) echo "$py $here/run_bench/peer_pandas.py $work/out $archive $work/in/*" ;;
    csv-module) echo "$py $here/run_bench/peer_csvmod.py $work/out $archive $work/in/*" ;;
    miller) echo "bash $here/run_bench/peer_mlr.sh $work/out $archive $work/in/*" ;;
    floor)
      if [ "$archive" = - ]; then echo "cp $work/in/* $work/out/"
      else echo "cp $work/in/* $work/out/ && mv $work/in/* $work/archive/"; fi ;;
  esac
}

# measure <workload> <tool> <runs> <archive|->: prints "median_seconds peak_kb runs" and leaves the last
# run's outputs in $scratch/<workload>-<tool>/out.
measure() {
  local wl=$1 tool=$2 runs=$3 archive=$4 work="$scratch/$1-$2" times=() peak=0
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work"; mkdir -p "$work/out" "$work/archive"
    cp -r "$scratch/data/$wl" "$work/in"
    local arch=$archive
    [ "$arch" = - ] || arch="$work/archive"
    local cmd; cmd=$(tool_cmd "$tool" "$work" "$arch")
    sync
    # The shell's own clock: starting `date` would put one process start of its own in every time.
    local t0 t1
    t0=$EPOCHREALTIME
    /usr/bin/time -v -o "$work/time.txt" bash -c "$cmd" >"$work/stdout.txt" 2>"$work/stderr.txt" || {
      echo "run_bench: $tool failed on $wl:" >&2; cat "$work/stderr.txt" >&2; exit 1; }
    t1=$EPOCHREALTIME
    times+=("$(calc "$t1 - $t0")")
    local kb; kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    ((kb > peak)) && peak=$kb
    awk "BEGIN {exit !(${times[0]} > $slow)}" && break
  done
  local median; median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "$median $peak ${#times[@]}"
}

# Every tool's outputs must equal corvane's.
check_agree() {
  local wl=$1 tool=$2
  if ! diff -rq "$scratch/$wl-corvane/out" "$scratch/$wl-$tool/out" >/dev/null; then
    echo "run_bench: $tool's $wl outputs differ from corvane's:" >&2
    diff -rq "$scratch/$wl-corvane/out" "$scratch/$wl-$tool/out" | head -5 >&2
    exit 1
  fi
}

report() {
  local wl=$1 runs=$2 archive=$3
  declare -A med mem n
  for tool in corvane pandas csv-module miller floor; do
    read -r med[$tool] mem[$tool] n[$tool] < <(measure "$wl" "$tool" "$runs" "$archive")
    [ "$tool" = corvane ] || [ "$tool" = floor ] || check_agree "$wl" "$tool"
  done
  local fastest=pandas
  for tool in csv-module miller; do
    awk "BEGIN {exit !(${med[$tool]} < ${med[$fastest]})}" && fastest=$tool
  done
  echo "$wl (median seconds; outputs of every peer identical to corvane's)"
  printf '  %-11s %5s %9s %10s %16s\n' tool runs seconds peak-MB "time vs corvane"
  for tool in corvane pandas csv-module miller floor; do
    printf '  %-11s %5d %9.3f %10.1f %15.1fx\n' "$tool" "${n[$tool]}" "${med[$tool]}" \
      "$(calc "${mem[$tool]} / 1024")" "$(calc "${med[$tool]} / ${med[corvane]}")"
  done
  printf '  corvane vs fastest peer (%s): %.1fx faster; vs floor: %.1fx the floor'"'"'s time\n\n' \
    "$fastest" "$(calc "${med[$fastest]} / ${med[corvane]}")" \
    "$(calc "${med[corvane]} / ${med[floor]}")"
}

echo "machine: $(nproc) cores; corvane $(basename "$bin") from $build"
echo "load before: $(uptime)"
for wl in $workloads; do
  case $wl in
    w1) report w1 "$runs_w1" - ;;
    w2) report w2 "$runs_w2" archive ;;
    *) echo "run_bench: unknown workload $wl" >&2; exit 1 ;;
  esac
done
echo "load after: $(uptime)"
