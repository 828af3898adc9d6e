#!/usr/bin/env bash
# Runs every Google Benchmark program built in <build-dir>/bench and every bench/*.sh script
# (each script compares corvane with its peers and prints its own figures).
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
for prog in "$build"/bench/*; do
  [ -f "$prog" ] && [ -x "$prog" ] || continue
  echo "== $(basename "$prog")"
  "$prog"
done
for script in "$root"/bench/*.sh; do
  echo "== $(basename "$script")"
  bash "$script" "$build"
done
