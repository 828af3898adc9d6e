"""The benchmark job with Python's csv module. Usage: peer_csvmod.py <out> <archive|-> <input>..."""
import csv
import functools
import os
import re
import sys
from datetime import datetime

sys.path.insert(0, os.path.dirname(__file__))
from crosswalk import CROSSWALK  # noqa: E402

HEADER = ["patient_id", "patient_name", "dob", "test_code", "analyte", "result", "units", "flag",
          "collected_at"]
LEADING_ZEROS = re.compile(r"^0+")


@functools.lru_cache(maxsize=None)
def reformat_date(v):
    return datetime.strptime(v, "%m/%d/%Y").strftime("%Y-%m-%d")


def natural_key(s):
    parts = re.split(r"(\d+)", s)
    return [int(p) if i % 2 else p.lower() for i, p in enumerate(parts)] + [s]


def process(path, out):
    with open(path, newline="") as f:
        reader = csv.reader(f)
        header = next(reader)
        ix = {name: i for i, name in enumerate(header)}
        pid, name, dob, code = ix["patient_id"], ix["name"], ix["dob"], ix["test_code"]
        res, units, flag, coll = ix["result"], ix["units"], ix["flag"], ix["collected"]
        rows = []
        for r in reader:
            c = r[code]
            rows.append([LEADING_ZEROS.sub("", r[pid]), r[name], reformat_date(r[dob]), c,
                         CROSSWALK.get(c, c), r[res], r[units], r[flag], r[coll]])
    base = os.path.splitext(os.path.basename(path))[0]
    with open(os.path.join(out, f"{base}-all.csv"), "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(HEADER)
        w.writerows(rows)
    flagged = [r for r in rows if r[7] in ("H", "L")]
    rank = {v: i for i, v in enumerate(sorted({r[4] for r in flagged}, key=natural_key))}
    flagged.sort(key=lambda r: rank[r[4]])
    with open(os.path.join(out, f"{base}-flagged.csv"), "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(HEADER)
        w.writerows(flagged)


def main():
    out, archive, inputs = sys.argv[1], sys.argv[2], sys.argv[3:]
    for path in inputs:
        process(path, out)
        if archive != "-":
            os.rename(path, os.path.join(archive, os.path.basename(path)))


main()
