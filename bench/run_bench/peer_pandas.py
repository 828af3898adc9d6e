"""The benchmark job in pandas: every input file given, outputs to <out>, originals moved to
<archive> (when given). Usage: peer_pandas.py <out> <archive|-> <input>..."""
import os
import re
import sys

import pandas as pd

sys.path.insert(0, os.path.dirname(__file__))
from crosswalk import CROSSWALK  # noqa: E402

COLUMNS = ["patient_id", "patient_name", "dob", "test_code", "analyte", "result", "units", "flag",
           "collected_at"]


def natural_key(s):
    parts = re.split(r"(\d+)", s)
    return [int(p) if i % 2 else p.lower() for i, p in enumerate(parts)] + [s]


def process(path, out):
    df = pd.read_csv(path, dtype=str, keep_default_na=False)
    df = df.rename(columns={"name": "patient_name", "collected": "collected_at"})
    df["patient_id"] = df["patient_id"].str.replace(r"^0+", "", regex=True)
    df["dob"] = pd.to_datetime(df["dob"], format="%m/%d/%Y").dt.strftime("%Y-%m-%d")
    df["analyte"] = df["test_code"].map(CROSSWALK).fillna(df["test_code"])
    base = os.path.splitext(os.path.basename(path))[0]
    df[COLUMNS].to_csv(os.path.join(out, f"{base}-all.csv"), index=False)
    flagged = df[df["flag"].isin(["H", "L"])]
    rank = {v: i for i, v in enumerate(sorted(flagged["analyte"].unique(), key=natural_key))}
    flagged = flagged.sort_values("analyte", key=lambda s: s.map(rank), kind="stable")
    flagged[COLUMNS].to_csv(os.path.join(out, f"{base}-flagged.csv"), index=False)


def main():
    out, archive, inputs = sys.argv[1], sys.argv[2], sys.argv[3:]
    for path in inputs:
        process(path, out)
        if archive != "-":
            os.rename(path, os.path.join(archive, os.path.basename(path)))


main()
