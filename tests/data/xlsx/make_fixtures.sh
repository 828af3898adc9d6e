#!/usr/bin/env bash
# Makes the workbook fixtures of this folder with real producers: openpyxl (make_fixtures.py)
# and LibreOffice Calc, headless (libreoffice_report.fods and an openpyxl workbook re-saved),
# plus two inputs that are no workbook: a CSV file named .xlsx and a package cut short.
# Needs python3-openpyxl and libreoffice-calc-nogui (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")"

/usr/bin/python3 make_fixtures.py

profile=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$profile" "$out"' EXIT
convert() {  # convert <input> <output name>
  HOME="$profile" soffice --headless --norestore -env:UserInstallation="file://$profile/user" \
    --convert-to xlsx --outdir "$out/converted" "$1" >/dev/null 2>&1
  mv "$out/converted/$(basename "${1%.*}").xlsx" "$2"
}
convert libreoffice_report.fods libreoffice_report.xlsx
cp number_formats.xlsx "$out/lo_number_formats.xlsx"
convert "$out/lo_number_formats.xlsx" libreoffice_number_formats.xlsx

printf 'Test,Result,Units\nGlucose,5.4,mmol/L\n' > csv_renamed.xlsx
size=$(stat -c %s title_blank_header.xlsx)
head -c $((size / 2)) title_blank_header.xlsx > truncated.xlsx

# Seeds of fuzz/excel_reader_fuzz.cc: every workbook as it is, and in the target's text form
# ("=== <part>" lines, each followed by the part's content).
seeds=../fuzz/excel_reader_fuzz
rm -rf "$seeds"
mkdir -p "$seeds"
for f in *.xlsx; do
  cp "$f" "$seeds/$f"
  /usr/bin/python3 - "$f" "$seeds/${f%.xlsx}.txt" <<'PY' || true
import sys, zipfile
try:
    z = zipfile.ZipFile(sys.argv[1])
except zipfile.BadZipFile:
    sys.exit(0)
with open(sys.argv[2], "wb") as out:
    for name in z.namelist():
        out.write(b"=== " + name.encode() + b"\n" + z.read(name) + b"\n")
PY
done
