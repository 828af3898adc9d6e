#!/usr/bin/env bash
# Times corvane's PDF report writer against reportlab writing the same 16 reports of 1,000 rows
# with the same layout (bench/pdf_vs_reportlab.py), one process each, one thread each, and
# prints both figures and the ratio: once in the default grid layout, once in the fitted layout
# (columns sized by their content). Each side runs RUNS times (default 3) and its best run
# counts: the machine is shared, and the best run is the one least disturbed by other work.
# Wall-clock and CPU (user + system) times are both shown.
#   bash bench/pdf_vs_reportlab.sh [build-dir]
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$root/$build" ;; esac
bench="$build/bench/pdf_bench"
reports=16
runs=${RUNS:-3}
if [ ! -x "$bench" ]; then
  echo "pdf_vs_reportlab: $bench not found; build first (make build)" >&2
  exit 1
fi
if ! /usr/bin/python3 -c 'import reportlab' 2>/dev/null; then
  echo "pdf_vs_reportlab: /usr/bin/python3 has no reportlab (python3-reportlab)" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Prints "<wall> <cpu>" in seconds for the best (lowest wall-clock) of $runs runs of "$@".
best_of() {
  local best_wall="" best_cpu="" line wall user sys
  for _ in $(seq "$runs"); do
    rm -rf "$scratch/out" && mkdir -p "$scratch/out"
    line=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null; } 2>&1 | tail -n 1)
    read -r wall user sys <<<"$line"
    if [ -z "$best_wall" ] || awk "BEGIN{exit !($wall < $best_wall)}"; then
      best_wall=$wall
      best_cpu=$(awk "BEGIN{printf \"%.3f\", $user + $sys}")
    fi
  done
  echo "$best_wall $best_cpu"
}

# Runs both sides in one layout ("" for the grid, --fit) and prints their figures and ratio.
compare() {
  local layout=$1 title=$2 c_wall c_cpu c_pages r_wall r_cpu r_pages
  read -r c_wall c_cpu < <(best_of "$bench" --reports=$reports $layout "$scratch/out")
  c_pages=$(pdfinfo "$scratch/out/report-1.pdf" 2>/dev/null | awk '/^Pages:/{print $2}')
  read -r r_wall r_cpu < <(best_of /usr/bin/python3 "$root/bench/pdf_vs_reportlab.py" $reports "$scratch/out" $layout)
  r_pages=$(pdfinfo "$scratch/out/report-1.pdf" 2>/dev/null | awk '/^Pages:/{print $2}')

  printf '%d reports of 1,000 rows x 6 columns, %s, best of %d runs\n' "$reports" "$title" "$runs"
  printf '  %-10s %8s s wall  %8s s cpu  (%s pages per report)\n' corvane "$c_wall" "$c_cpu" "${c_pages:-?}"
  printf '  %-10s %8s s wall  %8s s cpu  (%s pages per report)\n' reportlab "$r_wall" "$r_cpu" "${r_pages:-?}"
  awk -v cw="$c_wall" -v rw="$r_wall" -v cc="$c_cpu" -v rc="$r_cpu" 'BEGIN {
    printf "  corvane is %.1fx faster by wall clock, %.1fx by cpu time (target: 5x)\n", rw / cw, rc / cc }'
}

compare "" "grid layout"
compare --fit "fitted layout"
