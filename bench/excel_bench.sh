#!/usr/bin/env bash
# Excel speed beside other tools, in one run on one machine:
#   reading: a 100,000-row workbook to CSV, once with a shared-string table (as LibreOffice
#            writes it, numbers as numbers) and once with inline strings (as openpyxl writes
#            it); corvane, xlsx2csv and openpyxl in read-only mode;
#   writing: a 100,000-row CSV to a workbook of text cells; corvane, openpyxl in write-only
#            mode and python3-xlsxwriter.
# Prints each tool's mean wall and CPU time (hyperfine, 3 runs after a warm-up) and how many
# times faster corvane is than the fastest other tool.
# Usage: bench/excel_bench.sh [build-dir]   (a Release build; EXCEL_BENCH_ROWS changes the size)
set -euo pipefail
build=${1:-build}
driver=$(cd "$build" && pwd)/bench/excel_convert
rows=${EXCEL_BENCH_ROWS:-100000}
py=/usr/bin/python3
[ -x "$driver" ] || { echo "excel_bench: build the excel_convert target in $build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > gen.py <<'PY'
import csv, sys
tests = ["Glucose", "Sodium", "Potassium", "Creatinine", "HbA1c", "ALT", "AST", "TSH", "Ferritin", "CRP"]
units = ["mmol/L", "mmol/L", "mmol/L", "umol/L", "%", "U/L", "U/L", "mU/L", "ug/L", "mg/L"]
w = csv.writer(open(sys.argv[2], "w", newline=""), lineterminator="\n")
w.writerow(["SampleID", "Patient", "Test", "Result", "Units", "RefLow", "RefHigh", "Flag", "Collected", "Comment"])
for i in range(int(sys.argv[1])):
    t = i % 10
    w.writerow(["S%d" % (1000000 + i), "P%d" % (10000 + i // 7), tests[t], "%.1f" % (3 + (i * 37) % 500 / 10),
                units[t], t + 1, t * 10 + 20, "H" if i % 13 == 0 else "", "2024-01-%02d 08:30" % (10 + i % 20),
                "haemolysed sample, repeat requested" if i % 50 == 0 else ""])
PY
cat > openpyxl_read.py <<'PY'
import csv, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
with open(sys.argv[2], "w", newline="") as f:
    w = csv.writer(f, lineterminator="\n")
    for row in wb.worksheets[0].iter_rows(values_only=True):
        w.writerow(["" if v is None else v for v in row])
PY
cat > openpyxl_write.py <<'PY'
import csv, sys, openpyxl
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Sheet1")
with open(sys.argv[1], newline="") as f:
    for row in csv.reader(f):
        ws.append(row)
wb.save(sys.argv[2])
PY
cat > xlsxwriter_write.py <<'PY'
import csv, sys, xlsxwriter
wb = xlsxwriter.Workbook(sys.argv[2])
ws = wb.add_worksheet()
with open(sys.argv[1], newline="") as f:
    for r, row in enumerate(csv.reader(f)):
        for c, v in enumerate(row):
            if v:
                ws.write_string(r, c, v)
wb.close()
PY

echo "excel_bench: making a $rows-row CSV and two workbooks of it" >&2
$py gen.py "$rows" lab.csv
mkdir -p lo
HOME="$work/lo" soffice --headless --norestore -env:UserInstallation="file://$work/lo/profile" \
  --infilter="CSV:44,34,76,1" --convert-to xlsx --outdir lo lab.csv >/dev/null 2>&1
mv lo/lab.xlsx shared.xlsx
$py openpyxl_write.py lab.csv inline.xlsx

time_all() {  # time_all <json> <name> <command> [<name> <command>...]
  local json=$1
  shift
  local args=()
  while [ $# -gt 0 ]; do
    args+=(-n "$1" "$2")
    shift 2
  done
  hyperfine --style none --warmup 1 --runs 3 --export-json "$json" "${args[@]}" >/dev/null
}

for kind in shared inline; do
  time_all "read_$kind.json" \
    corvane "$driver read $kind.xlsx out_corvane.csv" \
    xlsx2csv "xlsx2csv $kind.xlsx out_xlsx2csv.csv" \
    "openpyxl read-only" "$py openpyxl_read.py $kind.xlsx out_openpyxl.csv"
done
time_all write.json \
  corvane "$driver write lab.csv out_corvane.xlsx" \
  "openpyxl write-only" "$py openpyxl_write.py lab.csv out_openpyxl.xlsx" \
  "python3-xlsxwriter" "$py xlsxwriter_write.py lab.csv out_xlsxwriter.xlsx"

$py - "$rows" <<'PY'
import json, sys
rows = sys.argv[1]
# Wall time, and CPU time (user + system): on a shared machine the CPU time is the steadier
# measure of the work each tool does.
for title, path in [("read, shared strings", "read_shared.json"),
                    ("read, inline strings", "read_inline.json"),
                    ("write", "write.json")]:
    results = json.load(open(path))["results"]
    wall = {r["command"]: r["mean"] for r in results}
    cpu = {r["command"]: r["user"] + r["system"] for r in results}
    print(f"{title} ({rows} rows)            wall       cpu")
    for name in wall:
        print(f"  {name:22s} {wall[name]:8.3f} s {cpu[name]:8.3f} s")
    for label, t in (("wall", wall), ("cpu", cpu)):
        peers = {k: v for k, v in t.items() if k != "corvane"}
        fastest = min(peers, key=peers.get)
        print(f"  {label}: corvane is {peers[fastest] / t['corvane']:.1f}x faster than {fastest}")
PY
