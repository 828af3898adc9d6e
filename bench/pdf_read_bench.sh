#!/usr/bin/env bash
# PDF source speed: 200 one-page lab reports (drawn by tests/data/pdf/make_fixtures.py) read by
#   corvane     a whole run, pdf source (omega template) to csv output, 4 workers; until the run
#               command exists, the same reading through pdf_read_bench --read-dir;
#   pdfminer    Debian's python3-pdfminer in one process: characters with positions, grouped into
#               lines by baseline, the table cut into cells under the header and written as CSV;
#   pdftotext   poppler-utils' pdftotext -bbox, one process per file (text extraction alone).
# Prints the mean wall time of each and corvane's speed-up. Targets: at least 10x pdfminer and at
# least 2x pdftotext.
# Usage: bench/pdf_read_bench.sh [build-dir] [count]   (a Release build gives meaningful figures)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
count=${2:-200}
root=$(cd "$(dirname "$0")/.." && pwd)
py=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$py" "$root/tests/data/pdf/make_fixtures.py" --bench-dir "$work/reports" --count "$count"

cat >"$work/spec.json" <<'JSON'
{
  "id": "pdf-read-bench",
  "version": "1",
  "source": {"format": "pdf", "pdfTemplate": "omega"},
  "outputs": [{"name": "rows", "target": {"format": "csv", "columns": [
    {"name": "Patient Name"}, {"name": "Accession"}, {"name": "Analyte"}, {"name": "Cutoff"},
    {"name": "Result"}]}}]
}
JSON

cat >"$work/pdfminer_read.py" <<'PY'
import csv, os, sys
from pdfminer.high_level import extract_pages
from pdfminer.layout import LAParams, LTChar, LTTextContainer, LTTextLine

src, out = sys.argv[1], sys.argv[2]
writer = csv.writer(open(out, "w", newline=""))
writer.writerow(["File", "Analyte", "Cutoff", "Result"])
for name in sorted(os.listdir(src)):
    chars = []
    for page in extract_pages(os.path.join(src, name), laparams=LAParams()):
        stack = [page]
        while stack:
            item = stack.pop()
            if isinstance(item, LTChar):
                chars.append((item.get_text(), item.x0, item.y0))
            elif hasattr(item, "__iter__"):
                stack.extend(item)
    lines = []
    for text, x, y in chars:
        for ln in lines:
            if abs(ln[0] - y) <= 3:
                ln[1].append((x, text))
                break
        else:
            lines.append([y, [(x, text)]])
    lines.sort(key=lambda ln: -ln[0])
    starts = None
    for y, glyphs in lines:
        glyphs.sort()
        text = "".join(t for _, t in glyphs)
        if starts is None:
            if "Analyte" in text and "Cutoff" in text and "Result" in text:
                starts = [glyphs[text.index(m)][0] for m in ("Analyte", "Cutoff", "Result")]
            continue
        cells = ["", "", ""]
        for x, t in glyphs:
            col = 0
            for k in (1, 2):
                if x >= starts[k] - 1:
                    col = k
            cells[col] += t
        cells = [" ".join(c.split()) for c in cells]
        if all(cells):
            writer.writerow([name] + cells)
PY

have_run=1
probe=$("$build/src/corvane" run 2>&1 || true)
case "$probe" in *"unknown command"*) have_run=0 ;; esac

if [ "$have_run" = 1 ]; then
  corvane_cmd="rm -rf $work/in $work/out $work/arch && cp -r $work/reports $work/in && \
$build/src/corvane run --spec $work/spec.json --in $work/in --out $work/out --archive $work/arch \
--runlog $work/runlog.jsonl 2>/dev/null"
  corvane_label="corvane run (pdf -> csv, 4 workers)"
else
  corvane_cmd="$build/bench/pdf_read_bench --read-dir $work/reports --workers 4 >/dev/null"
  corvane_label="corvane pdf reader (4 threads; no run command yet)"
fi
pdfminer_cmd="$py $work/pdfminer_read.py $work/reports $work/pdfminer.csv"
pdftotext_cmd="for f in $work/reports/*.pdf; do pdftotext -bbox \"\$f\" /dev/null; done"

# Mean wall-clock and CPU (user + system, children included) seconds of $2 runs of command $1.
# On a busy machine the CPU figures are the steadier comparison.
timeit() {
  local runs=$2 wall=0 cpu=0 e u s
  for _ in $(seq "$runs"); do
    /usr/bin/time -o "$work/time" -f '%e %U %S' bash -c "$1" >/dev/null 2>&1
    read -r e u s <"$work/time"
    wall=$(echo "$wall + $e" | bc -l)
    cpu=$(echo "$cpu + $u + $s" | bc -l)
  done
  echo "$(echo "$wall / $runs" | bc -l) $(echo "$cpu / $runs" | bc -l)"
}

read -r w_corvane c_corvane <<<"$(timeit "$corvane_cmd" 5)"
read -r w_pdftotext c_pdftotext <<<"$(timeit "$pdftotext_cmd" 3)"
read -r w_pdfminer c_pdfminer <<<"$(timeit "$pdfminer_cmd" 1)"

ratio() { echo "$1 / $2" | bc -l; }
printf '%s reports                                        wall (s)   cpu (s)\n' "$count"
printf '  %-50s %8.3f  %8.3f\n' "$corvane_label" "$w_corvane" "$c_corvane"
printf '  %-50s %8.3f  %8.3f  corvane %.1fx faster by wall, %.1fx by cpu (target 2x)\n' \
  "pdftotext -bbox, one process per file" "$w_pdftotext" "$c_pdftotext" \
  "$(ratio "$w_pdftotext" "$w_corvane")" "$(ratio "$c_pdftotext" "$c_corvane")"
printf '  %-50s %8.3f  %8.3f  corvane %.1fx faster by wall, %.1fx by cpu (target 10x)\n' \
  "pdfminer, one process" "$w_pdfminer" "$c_pdfminer" \
  "$(ratio "$w_pdfminer" "$w_corvane")" "$(ratio "$c_pdfminer" "$c_corvane")"
