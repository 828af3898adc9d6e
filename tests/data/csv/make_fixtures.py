#!/usr/bin/python3
"""Writes the delimited and fixed-width text fixtures of this folder: small files in the shapes
real producers save (old line ends, UTF-16 "Unicode text", European exports, analyzer comments).

Each file is named for what it shows; tests/format/dialect_test.cc reads them.
Run: /usr/bin/python3 tests/data/csv/make_fixtures.py
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    # Line ends of older Mac software: CR alone.
    write("cr_only.csv", b"Test,Result,Units\rGlucose,5.4,mmol/L\rSodium,140,mmol/L\r")
    # CR LF line ends converted a second time.
    write("cr_cr_lf.csv", b"Test,Result\r\r\nGlucose,5.4\r\r\nSodium,140\r\r\n")
    # A delimiter at the end of the header line only.
    write("header_trailing_delimiter.csv",
          b"Test,Result,Units,\nGlucose,5.4,mmol/L\nSodium,140,mmol/L\n")
    # A spreadsheet program's "Unicode text": UTF-16 little-endian with a mark, tabs, CR LF.
    text = "Test\tResult\tUnits\r\nGlucose\t5,4\tmmol/L\r\nC\u00e9ruloplasmine\t0,3\tg/L\r\n"
    write("utf16le_bom.tsv", b"\xff\xfe" + text.encode("utf-16-le"))
    # UTF-16 big-endian with a mark, a character outside the BMP included.
    text = "Test,Result\nGlucose,5.4\nNote \U0001F9EA,ok\n"
    write("utf16be_bom.csv", b"\xfe\xff" + text.encode("utf-16-be"))
    # Fixed-width text in UTF-16 with a mark.
    text = "GLU Glucose     98.5\r\nNA  Natrium    140  \r\n"
    write("utf16le_bom.txt", b"\xff\xfe" + text.encode("utf-16-le"))
    # A European export: semicolons, decimal commas, Windows-1252 (euro sign, micro sign).
    text = "Analyt;Ergebnis;Einheit;Preis\nHarns\u00e4ure;5,4;mg/dl;3 \u20ac\nVitamin B12;320;\u00b5g/l;12 \u20ac\n"
    write("semicolon_windows1252.csv", text.encode("cp1252"))
    # An analyzer export with comment lines above and inside the table.
    write("comment_lines.csv",
          b"# Analyzer AX-9 export\nTest,Result,Units\nGlucose,5.4,mmol/L\n"
          b"# QC passed, 2 \"controls\"\nSodium,140,mmol/L\n")
    # A double quote inside an unquoted field.
    write("stray_quote.csv", b'Test,Result,Comment\nGlucose,5.4,patient said "fasting"\n')
    return 0


if __name__ == "__main__":
    sys.exit(main())
