#!/usr/bin/env bash
# Wide inputs: time and memory of `corvane run` over one file whose rows are very wide, for
# every reader. Each case prints wall seconds and the extra peak memory (GNU time's maximum
# resident set size minus that of the same run over a one-row, one-column file of the same
# format), beside the input's size. A fixed-width file's columns are its spec's fields, so its
# case is measured twice: against the same spec over a one-byte row (what the row costs), and
# against a one-field spec (the row and the loading of its 100,000-field spec together); the 1,000,000-column CSV is also read by Python's csv
# module in the same run. Targets: that CSV under 2 s and no slower than Python; extra memory
# under 20 times the input for the CSV, JSON and fixed-width cases; a 16,384-column workbook
# under 1 s and 100 MB.
# Usage: bench/wide_inputs.sh [build-dir]   (a Release build of the corvane target)
set -euo pipefail
build=${1:-build}
corvane=$(cd "$build" && pwd)/src/corvane
py=/usr/bin/python3
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$corvane" ] || { echo "wide_inputs: build the corvane target in $build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

PYTHONPATH="$here" $py - <<'PY'
import json, os
import inline_workbook

def spec(name, source):
    json.dump({"id": name, "version": "1", "source": source, "mappings": [],
               "outputs": [{"name": "out", "target": {"format": "csv", "columns": [{"name": "c0"}]}}]},
              open(name + ".spec.json", "w"))

def put(case, name, data):
    os.makedirs(case, exist_ok=True)
    open(os.path.join(case, name), "wb").write(data)

n = 1_000_000
put("csv-1m", "wide.csv", (",".join("c%d" % i for i in range(n)) + "\n" +
                           ",".join(str(i % 10) for i in range(n)) + "\n").encode())
put("csv-1m-base", "one.csv", b"c0\n0\n")
spec("csv", {"format": "csv", "headerRow": 1})
for repeat in (10_000, 40_000):
    put("csv-repeat-%d" % repeat, "repeat.csv",
        ("c0," + ",".join(["Name"] * repeat) + "\n" + "0," + ",".join(["v"] * repeat) + "\n").encode())

put("json-1m", "wide.json", ("[{" + ",".join('"c%d":%d' % (i, i % 10) for i in range(n)) + "}]").encode())
put("json-1m-base", "one.json", b'[{"c0":0}]')
spec("json", {"format": "json"})

fields = 100_000
put("fixedwidth-100k", "wide.txt", ("".join(str(i % 10) for i in range(fields)) + "\n").encode())
put("fixedwidth-100k-base", "one.txt", b"0\n")
spec("fixedwidth", {"format": "fixedwidth",
                    "fixedWidthFields": [{"name": "c%d" % i, "width": 1} for i in range(fields)]})
spec("fixedwidth-base", {"format": "fixedwidth", "fixedWidthFields": [{"name": "c0", "width": 1}]})

def workbook(path, rows):
    inline_workbook.write(path, "Wide", rows)

os.makedirs("xlsx-16384", exist_ok=True)
workbook("xlsx-16384/wide.xlsx", [["c%d" % i for i in range(16384)], ["v"] * 16384])
os.makedirs("xlsx-16384-repeat", exist_ok=True)
workbook("xlsx-16384-repeat/repeat.xlsx", [["c0"] + ["Name"] * 16383, ["v"] * 16384])
os.makedirs("xlsx-2x8000", exist_ok=True)
for k in range(2):
    workbook("xlsx-2x8000/wide%d.xlsx" % k, [["c%d" % i for i in range(8000)], ["v"] * 8000])
os.makedirs("xlsx-base", exist_ok=True)
workbook("xlsx-base/one.xlsx", [["c0"], ["v"]])
spec("excel", {"format": "excel", "headerRow": 1})
PY
# The inputs written, so that no write-back of them competes with the first measured run.
sync

# run <spec> <input dir>: prints "seconds peak-KiB" of one `corvane run` over a copy of the dir.
run() {
  rm -rf in out archive && cp -r "$2" in && sync
  /usr/bin/time -f "%e %M" -o time.txt "$corvane" run --spec "$1" --in in --out out \
    --archive archive --runlog run.jsonl 2>/dev/null || true
  grep -q '"status":"ok"' run.jsonl || echo "  (the run reported: $(head -c 200 run.jsonl))" >&2
  cat time.txt
}

report() {  # report <label> <spec> <dir> <baseline dir> [<baseline spec>]
  local label=$1 spec=$2 dir=$3 base=$4 base_spec=${5:-$2}
  read -r secs peak < <(run "$spec" "$dir")
  read -r _ base_peak < <(run "$base_spec" "$base")
  local bytes
  bytes=$(du -cb "$dir"/* | tail -1 | cut -f1)
  awk -v l="$label" -v s="$secs" -v p="$peak" -v b="$base_peak" -v n="$bytes" 'BEGIN {
    extra = (p - b) * 1024
    printf "%-28s %8.2f s  extra peak %8.1f MB  input %7.2f MB  (%.1f x input)\n",
           l, s, extra / 1e6, n / 1e6, extra / n }'
}

echo "case                           wall     memory beyond a one-row run"
report "csv 1,000,000 columns" csv.spec.json csv-1m csv-1m-base
/usr/bin/time -f "%e" -o py.txt $py -c 'import csv, sys
for row in csv.reader(open(sys.argv[1], newline="")): pass' csv-1m/wide.csv
printf "%-28s %8.2f s\n" "  python csv on the same" "$(cat py.txt)"
report "csv one name x 10,000" csv.spec.json csv-repeat-10000 csv-1m-base
report "csv one name x 40,000" csv.spec.json csv-repeat-40000 csv-1m-base
report "json 1,000,000 keys" json.spec.json json-1m json-1m-base
report "fixed-width 100,000 fields" fixedwidth.spec.json fixedwidth-100k fixedwidth-100k-base
report "  the same, one-field base" fixedwidth.spec.json fixedwidth-100k fixedwidth-100k-base \
  fixedwidth-base.spec.json
report "xlsx 16,384 columns" excel.spec.json xlsx-16384 xlsx-base
report "xlsx 16,384, one name" excel.spec.json xlsx-16384-repeat xlsx-base
report "xlsx 2 files x 8,000 columns" excel.spec.json xlsx-2x8000 xlsx-base
