#!/usr/bin/env bash
# Runs corvane over the shipped examples: each examples/<name>/ holds a transform spec and an
# inbox of input files. The inbox is copied into a scratch tree under the build directory
# (<build>/examples/<name>/), so the shipped files are never moved, and corvane runs there with a
# run log and a flagged report. A file that fails is part of the demonstration (see the README);
# the script fails only when a run could not start at all.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$root/$build" ;; esac
bin="$build/src/corvane"
if [ ! -x "$bin" ]; then
  echo "run-examples: $bin not found; build first (make build)" >&2
  exit 1
fi

scratch="$build/examples"
rm -rf "$scratch"
status=0
for dir in "$root"/examples/*/; do
  name=$(basename "$dir")
  [ -f "$dir/spec.json" ] || continue
  work="$scratch/$name"
  mkdir -p "$work/inbox"
  cp "$dir"/inbox/* "$work/inbox/"
  echo "== $name: $(ls "$work/inbox" | wc -l) input file(s), spec examples/$name/spec.json"
  set +e
  "$bin" run --spec "$dir/spec.json" --in "$work/inbox" --out "$work/out" \
    --archive "$work/archive" --error "$work/error" --runlog "$work/run.jsonl" \
    --flagged-report "$work/flagged.csv" --workers 2 2>"$work/stderr.txt"
  rc=$?
  set -e
  sed 's/^/   /' "$work/stderr.txt"
  if ! grep -q '^processed ' "$work/stderr.txt"; then
    echo "   (the run did not start; exit status $rc)"
    status=1
  fi
done

echo
echo "Outputs are under $scratch/<example>/:"
echo "   out/          one file per input file and spec output"
echo "   archive/      originals that were processed"
echo "   error/        originals that failed (the reason is in run.jsonl)"
echo "   run.jsonl     one JSON line per output written or input failed"
echo "   flagged.csv   crosswalk values without an entry, and records no output took"
echo
for work in "$scratch"/*/; do
  echo "$(basename "$work")/out:"
  ls "$work/out" | sed 's/^/   /'
done
exit $status
