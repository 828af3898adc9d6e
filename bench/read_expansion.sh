#!/usr/bin/env bash
# Read expansion: the peak memory `corvane run` takes per byte of input, for each source format.
# For each format a large lab-results file is converted to CSV (all its columns) and so is a
# one-row file of the same format; the factor is the difference of GNU time's maximum resident
# set size between the two runs, divided by the large file's size. These are the factors of
# src/abilities/abilities.h (read_expansion), by which a run divides each file's share of the
# memory available to bound the inputs it reads; round them up a little when copying them.
# The PDF input is a report corvane itself writes from the CSV rows, read back by the generic
# detector. Runs one conversion at a time; the inputs are made in a temporary directory and
# removed at the end.
# Usage: bench/read_expansion.sh [build-dir]   (a Release build of the corvane target)
#   READ_EXPANSION_MB   about how large the csv, tsv, json and fixed-width inputs are (100)
set -euo pipefail
build=${1:-build}
corvane=$(cd "$build" && pwd)/src/corvane
py=/usr/bin/python3
here=$(cd "$(dirname "$0")" && pwd)
mb=${READ_EXPANSION_MB:-100}
[ -x "$corvane" ] || { echo "read_expansion: build the corvane target in $build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "read_expansion: making the inputs (about $mb MB each for csv, tsv, json, fixedwidth)" >&2
PYTHONPATH="$here" $py - "$mb" <<'PY'
import itertools, json, os, sys
import inline_workbook

target = int(sys.argv[1]) * 1_000_000
cols = ["SampleID", "Patient", "Test", "Result", "Units", "RefLow", "RefHigh", "Flag", "Collected",
        "Comment"]
widths = [10, 8, 12, 8, 8, 6, 6, 2, 16, 14]
tests = ["Glucose", "Sodium", "Potassium", "Creatinine", "HbA1c", "ALT", "AST", "TSH", "Ferritin",
         "CRP"]
units = ["mmol/L", "mmol/L", "mmol/L", "umol/L", "%", "U/L", "U/L", "mU/L", "ug/L", "mg/L"]

def row(i):
    t = i % 10
    return ["S%d" % (1000000 + i), "P%d" % (10000 + i // 7), tests[t], "%.1f" % (3 + (i * 37) % 500 / 10),
            units[t], str(t + 1), str(t * 10 + 20), "H" if i % 13 == 0 else "",
            "2024-01-%02d 08:30" % (10 + i % 20), "haemolysed" if i % 50 == 0 else ""]

def spec(name, source, columns=cols):
    json.dump({"id": "expansion-" + name, "version": "1", "source": source, "mappings": [],
               "outputs": [{"name": "out", "target": {"format": "csv",
                                                      "columns": [{"name": c} for c in columns]}}]},
              open(name + ".spec.json", "w"))

def put(case, name, write):
    os.makedirs(case, exist_ok=True)
    with open(os.path.join(case, name), "w", newline="") as f:
        write(f)

def delimited(sep, rows):
    def write(f):
        f.write(sep.join(cols) + "\n")
        for i in range(rows):
            f.write(sep.join(row(i)) + "\n")
    return write

def fixed(rows):
    def write(f):
        for i in range(rows):
            f.write("".join(v[:w].ljust(w) for v, w in zip(row(i), widths)) + "\n")
    return write

def jsonl(rows):
    def write(f):
        f.write("[")
        for i in range(rows):
            f.write(("," if i else "") + json.dumps(dict(zip(cols, row(i)))))
        f.write("]")
    return write

line = len(",".join(row(0))) + 1
rows = target // line
for fmt, sep in (("csv", ","), ("tsv", "\t")):
    put(fmt, "large." + fmt, delimited(sep, rows))
    put(fmt + "-base", "one." + fmt, delimited(sep, 1))
    spec(fmt, {"format": fmt, "headerRow": 1})
put("fixedwidth", "large.txt", fixed(target // (sum(widths) + 1)))
put("fixedwidth-base", "one.txt", fixed(1))
spec("fixedwidth", {"format": "fixedwidth",
                    "fixedWidthFields": [{"name": c, "width": w} for c, w in zip(cols, widths)]})
put("json", "large.json", jsonl(target // (len(json.dumps(dict(zip(cols, row(0))))) + 1)))
put("json-base", "one.json", jsonl(1))
spec("json", {"format": "json"})

def workbook(path, rows):
    inline_workbook.write(path, "Results", itertools.chain([cols], (row(i) for i in range(rows))))

os.makedirs("excel", exist_ok=True)
workbook("excel/large.xlsx", rows // 4)
os.makedirs("excel-base", exist_ok=True)
workbook("excel-base/one.xlsx", 1)
spec("excel", {"format": "excel", "headerRow": 1})

# The PDF reports are written by corvane from these rows: analyte names as the generic detector
# knows them.
report = ["Analyte", "Result", "Units"]

def analytes(rows):
    def write(f):
        f.write(",".join(report) + "\n")
        for i in range(rows):
            f.write("%s,%s,%s\n" % (tests[i % 10].upper(), row(i)[3], units[i % 10]))
    return write

put("pdf-rows", "report.csv", analytes(rows // 40))
put("pdf-base-rows", "report.csv", analytes(1))
json.dump({"id": "expansion-pdf-writer", "version": "1", "source": {"format": "csv", "headerRow": 1},
           "outputs": [{"name": "report", "target": {"format": "pdf",
                                                     "columns": [{"name": c} for c in report]}}]},
          open("pdf-writer.spec.json", "w"))
spec("pdf", {"format": "pdf", "pdfTemplate": "generic"}, report)
PY

for case in pdf pdf-base; do
  mkdir -p "$case"
  "$corvane" run --spec pdf-writer.spec.json --in "$case-rows" --out "$case" \
    --archive "$case-rows.done" --runlog writer.jsonl >/dev/null
done

# peak <spec> <input dir>: the maximum resident set size, in KiB, of one run over a copy.
peak() {
  rm -rf in out archive && cp -r "$2" in
  /usr/bin/time -f "%M" -o time.txt "$corvane" run --spec "$1" --in in --out out \
    --archive archive --runlog run.jsonl 2>/dev/null || true
  grep -q '"status":"ok"' run.jsonl || echo "  (the run reported: $(head -c 300 run.jsonl))" >&2
  cat time.txt
}

echo "format        input MB   peak MB   one-row MB   expansion"
for fmt in csv tsv json fixedwidth excel pdf; do
  large=$(peak "$fmt.spec.json" "$fmt")
  base=$(peak "$fmt.spec.json" "$fmt-base")
  bytes=$(du -cb "$fmt"/* | tail -1 | cut -f1)
  awk -v f="$fmt" -v p="$large" -v b="$base" -v n="$bytes" 'BEGIN {
    printf "%-12s %9.1f %9.1f %12.1f %11.1f\n", f, n / 1e6, p * 1024 / 1e6, b * 1024 / 1e6,
           (p - b) * 1024 / n }'
done
