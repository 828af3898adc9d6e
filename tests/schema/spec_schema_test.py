#!/usr/bin/python3
"""Checks docs/spec.schema.json against the specs the project ships and tests.

Every example spec and every test spec written in canonical form must validate; the test specs
that spell keys in another letter case, carry unknown keys or break the schema on purpose are
listed in expected_rejections.txt (file and spec id); and a table of broken
specs must be rejected. Uses Debian's python3-jsonschema. Run: spec_schema_test.py <source dir>.
"""
import copy
import glob
import json
import os
import re
import sys

from jsonschema import Draft202012Validator

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
schema = json.load(open(os.path.join(ROOT, "docs", "spec.schema.json")))
Draft202012Validator.check_schema(schema)
validator = Draft202012Validator(schema)
failures = []


def errors(spec):
    return sorted(e.message for e in validator.iter_errors(spec))


def test_specs():
    """(name, spec) of every spec held in a raw string literal of a test, or a test data file."""
    raw = re.compile(r'R"([^(\s]{0,16})\((.*?)\)\1"', re.S)
    for path in sorted(glob.glob(os.path.join(ROOT, "tests", "**", "*.cc"), recursive=True)):
        text = open(path, encoding="utf-8", errors="replace").read()
        for m in raw.finditer(text):
            try:
                spec = json.loads(m.group(2))
            except ValueError:
                continue
            if isinstance(spec, dict) and "outputs" in spec:
                yield os.path.relpath(path, ROOT), spec


expected = set()
for line in open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected_rejections.txt")):
    line = line.split("#", 1)[0].strip()
    if line:
        expected.add(line)

for path in sorted(glob.glob(os.path.join(ROOT, "examples", "*", "spec.json"))):
    if errors(json.load(open(path))):
        failures.append(f"{path}: {errors(json.load(open(path)))}")

# A listed (file, id) may hold specs the schema refuses; at least one of them must be refused.
refused = set()
for name, spec in test_specs():
    key = f"{name} {spec.get('id')}"
    errs = errors(spec)
    if errs and key in expected:
        refused.add(key)
    elif errs:
        failures.append(f"{key}: rejected: {errs}")
for key in sorted(expected - refused):
    failures.append(f"{key}: listed in expected_rejections.txt but no such spec is refused")

BASE = {
    "id": "t", "version": "1", "source": {"format": "csv"},
    "mappings": [{"op": "rename", "source": "A", "target": "a"}],
    "outputs": [{"name": "all", "target": {"format": "csv", "columns": [{"name": "a"}]}}],
}


def broken(edit):
    spec = copy.deepcopy(BASE)
    edit(spec)
    return spec


BROKEN = {
    "key typo": lambda s: s["source"].update(headerRoww=1),
    "key in another case": lambda s: s["source"].update(HEADERROW=1),
    "headerRow as text": lambda s: s["source"].update(headerRow="5"),
    "negative headerRow": lambda s: s["source"].update(headerRow=-1),
    "source format xlsx": lambda s: s["source"].update(format="xlsx"),
    "target format pfd": lambda s: s["outputs"][0]["target"].update(format="pfd"),
    "fixedwidth target": lambda s: s["outputs"][0]["target"].update(format="fixedwidth"),
    "op typo": lambda s: s["mappings"][0].update(op="regex_replce"),
    "mapping without op": lambda s: s["mappings"][0].pop("op"),
    "filter op typo": lambda s: s["outputs"][0].update(filter={"field": "a", "op": "one_of"}),
    "on_unmatched pass": lambda s: s["mappings"].append(
        {"op": "lookup", "source": "a", "config": {"table": {}, "on_unmatched": "pass"}}),
    "regex config key typo": lambda s: s["mappings"].append(
        {"op": "regex_replace", "source": "a", "config": {"patern": "x"}}),
    "split mode": lambda s: s["mappings"].append(
        {"op": "split", "source": "a", "config": {"mode": "rows", "delimiter": ","}}),
    "no outputs": lambda s: s.update(outputs=[]),
    "output without target": lambda s: s["outputs"][0].pop("target"),
    "preamble type": lambda s: s["outputs"][0].update(preamble=[{"type": "Lines"}]),
    "footer mode": lambda s: s["outputs"][0].update(footer={"mode": "count"}),
    "preamble as text": lambda s: s["outputs"][0].update(preamble="x"),
    "two-character delimiter": lambda s: s["source"].update(delimiter=";;"),
    "quote delimiter": lambda s: s["source"].update(delimiter='"'),
    "non-ASCII delimiter": lambda s: s["source"].update(delimiter="\u00a6"),
    "delimiter and a line feed": lambda s: s["source"].update(delimiter=";\n"),
    "encoding in upper case": lambda s: s["source"].update(encoding="UTF-8"),
    "comment prefix with a line break": lambda s: s["source"].update(commentPrefix="#\n"),
    "lazyQuotes as text": lambda s: s["source"].update(lazyQuotes="yes"),
    "sheet position 0": lambda s: s["source"].update(format="excel", sheet=0),
    "sheet empty name": lambda s: s["source"].update(format="excel", sheet=""),
    "alias of a column the detector lacks": lambda s: s["source"].update(
        format="pdf", pdfTemplate="auto", pdfColumnAliases={"Test": ["Component"]}),
    "blank alias word": lambda s: s["source"].update(
        format="pdf", pdfTemplate="auto", pdfColumnAliases={"Analyte": [" "]}),
    "maxInputBytes 0": lambda s: s["source"].update(maxInputBytes=0),
    "maxInputBytes fractional": lambda s: s["source"].update(maxInputBytes=1.5),
    "pdf layout in another case": lambda s: s["outputs"][0]["target"].update(
        format="pdf", pdf={"layout": "Fit"}),
    "brand colour by name": lambda s: s["outputs"][0]["target"].update(
        format="pdf", pdf={"brandColor": "teal"}),
    "five letterhead lines": lambda s: s["outputs"][0]["target"].update(
        format="pdf", pdf={"letterheadLines": ["a", "b", "c", "d", "e"]}),
    "pdf page size in lower case": lambda s: s["outputs"][0]["target"].update(
        format="pdf", pdf={"pageSize": "letter"}),
    "flags key typo": lambda s: s["outputs"][0]["target"].update(
        format="pdf", pdf={"flags": {"column": "a", "value": ["H"]}}),
    "excel cellTypes": lambda s: s["outputs"][0]["target"].update(
        format="excel", excel={"cellTypes": "numbers"}),
    "json pretty as text": lambda s: s["outputs"][0]["target"].update(
        format="json", json={"pretty": "yes"}),
}
GOOD = {
    "dialect keys": lambda s: s["source"].update(
        delimiter=";", encoding="windows-1252", commentPrefix="#", lazyQuotes=True),
    "sheet by name": lambda s: s["source"].update(format="excel", sheet="Results"),
    "sheet by position": lambda s: s["source"].update(format="excel", sheet=2),
    "template file": lambda s: s["source"].update(format="pdf", pdfTemplateFile="lab.json"),
    "generic detector with aliases": lambda s: s["source"].update(
        format="pdf", pdfTemplate="auto",
        pdfColumnAliases={"Analyte": ["Component"], "Reference Range": ["Reference Interval"]}),
    "source settings null": lambda s: s["source"].update(
        delimiter=None, encoding=None, commentPrefix=None, lazyQuotes=None, sheet=None,
        pdfTemplateFile=None, pdfColumnAliases=None, maxInputBytes=None),
    "maxInputBytes": lambda s: s["source"].update(maxInputBytes=1048576),
}
for name, edit in GOOD.items():
    if errors(broken(edit)):
        failures.append(f"valid spec refused: {name}: {errors(broken(edit))}")
if errors(BASE):
    failures.append(f"the base of the broken specs is rejected: {errors(BASE)}")
if errors(broken(lambda s: s.update({"$schema": "./spec.schema.json", "mappings": None}))):
    failures.append("$schema and a null key are refused")
for name, edit in BROKEN.items():
    if not errors(broken(edit)):
        failures.append(f"broken spec accepted: {name}")

for f in failures:
    print(f)
print(f"{len(failures)} failure(s)")
sys.exit(1 if failures else 0)
