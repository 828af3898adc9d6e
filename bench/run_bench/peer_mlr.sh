#!/usr/bin/env bash
# The benchmark job in Miller, one process over all inputs: each record is transformed and teed to
# its file's "all" output, then the flagged rows are sorted (per file, natural order on analyte)
# and teed to the "flagged" outputs; then the originals are moved to the archive when one is given. Usage: peer_mlr.sh <out> <archive|-> <input>...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1 archive=$2
shift 2
xw=$(/usr/bin/python3 -c "import sys, json; sys.path.insert(0, '$here'); from crosswalk import CROSSWALK; print(json.dumps(CROSSWALK))")
cols=patient_id,patient_name,dob,test_code,analyte,result,units,flag,collected_at
base='sub(sub(FILENAME, "^.*/", ""), "\.[^.]*$", "")'
mlr --icsv --ocsv --infer-none \
  rename name,patient_name,collected,collected_at \
  then put "begin { @xw = $xw }
    \$patient_id = sub(\$patient_id, \"^0+\", \"\");
    \$dob = strftime(strptime(\$dob, \"%m/%d/%Y\"), \"%Y-%m-%d\");
    \$analyte = haskey(@xw, \$test_code) ? @xw[\$test_code] : \$test_code;
    \$src = $base" \
  then reorder -f $cols,src \
  then put "map m = mapexcept(\$*, \"src\"); emit > \"$out/\" . \$src . \"-all.csv\", m" \
  then filter '$flag == "H" || $flag == "L"' \
  then sort -f src -t analyte \
  then put -q "map m = mapexcept(\$*, \"src\"); emit > \"$out/\" . \$src . \"-flagged.csv\", m" "$@"
if [ "$archive" != "-" ]; then
  for f in "$@"; do mv "$f" "$archive/"; done
fi
