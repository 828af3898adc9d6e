"""Deterministic lab-result data for bench/run_bench.sh.

gen.py w1 <dir>: one CSV of 1,000,000 rows.  gen.py w2 <dir>: 3,000 CSVs of 30 rows.
Columns: patient_id (zero-padded), name ("Last, First"), dob (MM/DD/YYYY), test_code (one of the
50 crosswalk codes, or one of 5 codes the crosswalk lacks), result, units, flag (H, L, N or
empty), collected (YYYY-MM-DD hh:mm).
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))
from crosswalk import CROSSWALK  # noqa: E402

# Codes the crosswalk lacks pass through as their own analyte name. Their first letters begin no
# analyte name, so natural order with and without case folding agree (Miller's does not fold).
UNKNOWN = ["XQ7", "ZN", "QNT2", "JX10", "KAPPA"]
CODES = list(CROSSWALK) + UNKNOWN
LAST = ["Smith", "Okafor", "Garcia", "Nguyen", "Lindqvist", "O'Neil", "Reyes", "Baker", "Ito",
        "Kowalski", "Haddad", "Moreau", "Silva", "Chen", "Adeyemi", "Novak"]
FIRST = ["Ann", "Luis", "Mai", "Erik", "Ada", "Pat", "Maria", "Kenji", "Omar", "Ines", "Joao"]
UNITS = ["mg/dL", "mmol/L", "g/dL", "U/L", "10^9/L", "%", "ng/mL"]
FLAGS = ["N", "N", "N", "", "H", "L"]


def rows(rng, n):
    for _ in range(n):
        pid = rng.randrange(1, 200000)
        yield ",".join([
            f"{pid:08d}",
            f"\"{rng.choice(LAST)}, {rng.choice(FIRST)}\"",
            f"{rng.randrange(1, 13):02d}/{rng.randrange(1, 29):02d}/{rng.randrange(1930, 2020)}",
            rng.choice(CODES),
            f"{rng.randrange(1, 5000) / 10:.1f}",
            rng.choice(UNITS),
            rng.choice(FLAGS),
            f"2024-05-{rng.randrange(1, 29):02d} {rng.randrange(0, 24):02d}:{rng.randrange(0, 60):02d}",
        ])


HEADER = "patient_id,name,dob,test_code,result,units,flag,collected"


def main():
    mode, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20240501)
    if mode == "w1":
        with open(os.path.join(out, "results.csv"), "w", newline="") as f:
            f.write(HEADER + "\n")
            for line in rows(rng, 1_000_000):
                f.write(line + "\n")
    else:
        for i in range(3000):
            with open(os.path.join(out, f"batch-{i:04d}.csv"), "w", newline="") as f:
                f.write(HEADER + "\n" + "\n".join(rows(rng, 30)) + "\n")


main()
