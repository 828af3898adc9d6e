"""Writes the benchmark's transform spec (the crosswalk comes from crosswalk.py)."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from crosswalk import CROSSWALK  # noqa: E402

COLUMNS = ["patient_id", "patient_name", "dob", "test_code", "analyte", "result", "units", "flag",
           "collected_at"]
spec = {
    "id": "bench", "version": "1",
    "source": {"format": "csv", "headerRow": 1},
    "mappings": [
        {"op": "rename", "source": "name", "target": "patient_name"},
        {"op": "rename", "source": "collected", "target": "collected_at"},
        {"op": "regex_replace", "source": "patient_id", "config": {"pattern": "^0+", "replacement": ""}},
        {"op": "date_reformat", "source": "dob",
         "config": {"input_layout": "01/02/2006", "output_layout": "2006-01-02"}},
        {"op": "lookup", "source": "test_code", "target": "analyte",
         "config": {"table": CROSSWALK, "on_unmatched": "passthrough"}},
    ],
    "outputs": [
        {"name": "all", "target": {"format": "csv", "columns": [{"name": c} for c in COLUMNS]}},
        {"name": "flagged", "filter": {"field": "flag", "op": "in", "values": ["H", "L"]},
         "sort": {"by": "analyte"},
         "target": {"format": "csv", "columns": [{"name": c} for c in COLUMNS]}},
    ],
}
json.dump(spec, sys.stdout, indent=1)
