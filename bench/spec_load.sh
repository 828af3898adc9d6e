#!/usr/bin/env bash
# Loading a large spec: `corvane run` with a spec whose lookup table holds 1,000,000 entries
# (a code-system crosswalk) over an empty input directory, so the time is the spec's loading,
# validation and engine set-up; printed beside Python's json.load of the same file. Target:
# under 3 s.
# Usage: bench/spec_load.sh [build-dir]   (a Release build of the corvane target)
set -euo pipefail
build=${1:-build}
corvane=$(cd "$build" && pwd)/src/corvane
py=/usr/bin/python3
entries=${SPEC_LOAD_ENTRIES:-1000000}
[ -x "$corvane" ] || { echo "spec_load: build the corvane target in $build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

$py - "$entries" <<'PY'
import json, sys
n = int(sys.argv[1])
table = {"LOINC-%07d" % i: "Analyte name number %d" % i for i in range(n)}
json.dump({"id": "crosswalk", "version": "1", "source": {"format": "csv"},
           "mappings": [{"op": "lookup", "source": "code", "target": "analyte",
                         "config": {"table": table, "on_unmatched": "passthrough"}}],
           "outputs": [{"name": "out", "target": {"format": "csv",
                                                   "columns": [{"name": "code"}, {"name": "analyte"}]}}]},
          open("spec.json", "w"))
PY
mkdir in
/usr/bin/time -f "%e %M" -o corvane.txt "$corvane" run --spec spec.json --in in --out out \
  --archive archive --runlog run.jsonl 2>/dev/null
/usr/bin/time -f "%e %M" -o python.txt $py -c 'import json, sys; json.load(open(sys.argv[1]))' spec.json
size=$(stat -c %s spec.json)
read -r cs cm < corvane.txt
read -r ps pm < python.txt
printf "spec of %d lookup entries (%.1f MB)\n" "$entries" "$(echo "$size / 1000000" | bc -l)"
printf "  corvane run, empty input dir  %6.2f s  peak %6.0f MB\n" "$cs" "$(echo "$cm / 1024" | bc -l)"
printf "  python json.load               %6.2f s  peak %6.0f MB\n" "$ps" "$(echo "$pm / 1024" | bc -l)"
