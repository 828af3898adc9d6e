#!/usr/bin/env bash
# Hot-folder figures, measured on the built binary (not timed tests):
#   latency  watch's delay from a file's settle time (its modification time plus --min-age) to
#            its output in place, p50 and p99, with files dropped at RATE files/s (default 100)
#            for SECONDS s (default 20). The output's time is its modification time: it is
#            written under a hidden name and renamed into place at once.
#   scale    SCALE_PROCS run processes (default 4) with 1 worker each against 1 run process with
#            as many workers, over one inbox of SCALE_FILES small CSVs (default 4000): median wall
#            time of RUNS (default 3).
#   memory   one watch process over MEMORY_FILES files (default 100,000) fed in lots of 10,000:
#            its peak resident set size after the first lot and at the end.
# Usage: bench/hotfolder_bench.sh [build-dir] [latency|scale|memory ...]
set -euo pipefail
unset LC_ALL
export LC_NUMERIC=C
build=${1:-build}
shift || true
parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=(latency scale memory)
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$root/$build" ;; esac
bin="$build/src/corvane"
[ -x "$bin" ] || { echo "hotfolder_bench: $bin not found; build first" >&2; exit 1; }
work=$(mktemp -d /tmp/corvane-hf-bench.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cat > "$work/spec.json" <<'SPEC'
{"id": "bench", "version": "1", "source": {"format": "csv"},
 "outputs": [{"name": "o", "target": {"format": "csv",
   "columns": [{"name": "id"}, {"name": "value"}]}}]}
SPEC
# make_files DIR FIRST COUNT: CSVs of 30 rows, each written under a hidden name and renamed.
make_files() {
  python3 - "$@" <<'PY'
import os, sys
d, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(first, first + count):
    tmp = os.path.join(d, f".f{i:06}.csv")
    with open(tmp, "w") as f:
        f.write("id,value\n" + "".join(f"{i},{j}\n" for j in range(30)))
    os.rename(tmp, os.path.join(d, f"f{i:06}.csv"))
PY
}

fresh() { rm -rf "$work/lab"; mkdir -p "$work/lab/in"; }
args() { echo --spec "$work/spec.json" --in "$work/lab/in" --out "$work/lab/out" --archive "$work/lab/archive"; }

latency() {
  local rate=${RATE:-100} seconds=${SECONDS_LATENCY:-20} min_age=${MIN_AGE_MS:-1000}
  fresh
  "$bin" watch $(args) --runlog "$work/lab/log.jsonl" --min-age "${min_age}ms" --workers 2 2>/dev/null &
  local watch=$!
  sleep 1
  python3 - "$work/lab/in" "$rate" "$seconds" <<'PY'
import os, sys, time
inbox, rate, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
body = "id,value\n" + "".join(f"1,{j}\n" for j in range(30))
start = time.monotonic()
for i in range(int(rate * seconds)):
    target = start + i / rate
    delay = target - time.monotonic()
    if delay > 0:
        time.sleep(delay)
    part = os.path.join(inbox, f"f{i:06}.csv.part")
    with open(part, "w") as f:
        f.write(body)
    os.rename(part, part[:-5])
PY
  local want=$((rate * seconds))
  for _ in $(seq 600); do
    [ "$(ls "$work/lab/archive" 2>/dev/null | wc -l)" -ge "$want" ] && break
    sleep 0.1
  done
  kill -TERM "$watch"; wait "$watch" || true
  python3 - "$work/lab" "$min_age" <<'PY'
import os, sys
lab, min_age = sys.argv[1], int(sys.argv[2]) / 1000
lat = []
for name in os.listdir(os.path.join(lab, "archive")):
    settled = os.stat(os.path.join(lab, "archive", name)).st_mtime_ns / 1e9 + min_age
    out = os.stat(os.path.join(lab, "out", name[:-4] + "-o.csv")).st_mtime_ns / 1e9
    lat.append((out - settled) * 1000)
lat.sort()
pick = lambda q: lat[min(len(lat) - 1, int(q * len(lat)))]
print(f"latency: {len(lat)} files, beyond --min-age: p50 {pick(0.5):.1f} ms, p99 {pick(0.99):.1f} ms, max {lat[-1]:.1f} ms")
PY
}

scale() {
  local files=${SCALE_FILES:-4000} runs=${RUNS:-3} procs=${SCALE_PROCS:-4}
  make_inbox() {
    fresh
    make_files "$work/lab/in" 0 "$files"
  }
  median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
  local one=() many=()
  for _ in $(seq "$runs"); do
    make_inbox
    local t0=$(date +%s.%N)
    "$bin" run $(args) --workers "$procs" --runlog "$work/lab/log0.jsonl" 2>/dev/null
    one+=("$(echo "$(date +%s.%N) - $t0" | bc)")
    make_inbox
    t0=$(date +%s.%N)
    for p in $(seq 0 $((procs - 1))); do
      "$bin" run $(args) --workers 1 --runlog "$work/lab/log$p.jsonl" 2>/dev/null &
    done
    wait
    many+=("$(echo "$(date +%s.%N) - $t0" | bc)")
    [ "$(cat "$work"/lab/log*.jsonl | wc -l)" -eq "$files" ] || { echo "scale: lines != files" >&2; exit 1; }
  done
  printf 'scale: %d files, median of %d: 1 process x %d workers %.2f s, %d processes x 1 worker %.2f s\n' \
    "$files" "$runs" "$procs" "$(printf '%s\n' "${one[@]}" | median)" "$procs" \
    "$(printf '%s\n' "${many[@]}" | median)"
}

memory() {
  local files=${MEMORY_FILES:-100000} lot=10000
  fresh
  "$bin" watch $(args) --runlog "$work/lab/log.jsonl" --min-age 0ms --workers 2 2>/dev/null &
  local watch=$! done=0 first=""
  while [ "$done" -lt "$files" ]; do
    make_files "$work/lab/in" "$done" "$lot"
    done=$((done + lot))
    while [ "$(ls "$work/lab/in" | wc -l)" -gt 0 ]; do sleep 0.2; done
    [ -z "$first" ] && first=$(awk '/VmHWM/ {print $2}' /proc/$watch/status)
    rm -rf "$work/lab/archive" "$work/lab/out"
  done
  local last=$(awk '/VmHWM/ {print $2}' /proc/$watch/status)
  kill -TERM "$watch"; wait "$watch" || true
  echo "memory: $(wc -l < "$work/lab/log.jsonl") files through one watch: peak RSS ${first} kB after 10,000, ${last} kB after $files ($(echo "scale=1; ($last - $first) * 100 / $first" | bc) % more)"
}

for part in "${parts[@]}"; do "$part"; done
