#!/usr/bin/python3
"""Writes the openpyxl-made workbook fixtures into this folder (openpyxl writes inline strings).

Run through make_fixtures.sh, which also makes the LibreOffice fixture and the broken inputs.
Needs Debian's python3-openpyxl (/usr/bin/python3).
"""
import datetime
import os
import sys

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

HERE = os.path.dirname(os.path.abspath(__file__))
FIXED = datetime.datetime(2024, 1, 1, 0, 0, 0)


def save(wb, name):
    # A fixed creation time keeps the files the same from run to run.
    wb.properties.created = FIXED
    wb.properties.modified = FIXED
    wb.save(os.path.join(HERE, name))


def title_blank_header():
    """A title row of one cell, a blank row, the header and three data rows."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Results"
    ws["A1"] = "Lab report"
    ws.append([])  # row 2 stays blank
    ws.append(["Test", "Result", "Units"])
    ws.append(["Glucose", "5.4", "mmol/L"])
    ws.append(["Sodium", "140", "mmol/L"])
    ws.append(["Potassium", "4.1", "mmol/L"])
    save(wb, "title_blank_header.xlsx")


def short_and_long_rows():
    """Under the header: a full row, a row of its first two cells, a row of four cells."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Rows"
    ws.append(["Test", "Result", "Units"])
    ws.append(["Glucose", "5.4", "mmol/L"])
    ws.append(["Sodium", "140"])
    ws.append(["Potassium", "4.1", "mmol/L", "extra"])
    save(wb, "short_and_long_rows.xlsx")


def number_formats(name, epoch=None):
    """Numbers stored as numbers, shown through their cell's number format."""
    wb = openpyxl.Workbook()
    if epoch is not None:
        wb.epoch = epoch
    ws = wb.active
    ws.title = "Formats"
    ws.append(["Case", "Value"])
    rows = [
        ("general sum", 0.1 + 0.2, "General"),
        ("two decimals", 7.1, "0.00"),
        ("percent", 0.256, "0%"),
        ("percent decimals", 0.0725, "0.00%"),
        ("thousands", 1234567, "#,##0"),
        ("date", datetime.date(2024, 1, 15), None),
        ("datetime", datetime.datetime(2024, 1, 15, 8, 30, 0), None),
        ("short date", datetime.date(2024, 1, 15), "m/d/yy"),
        ("integer", 42, "General"),
        ("large", 1e20, "General"),
        ("text digits", "007", "General"),
        ("boolean", True, "General"),
        ("time", datetime.time(14, 5, 0), "h:mm"),
        ("negative in brackets", -2.5, "0.00;(0.00)"),
    ]
    for case, value, fmt in rows:
        ws.append([case, value])
        if fmt is not None:
            ws.cell(row=ws.max_row, column=2).number_format = fmt
    save(wb, name)


def hidden_first_sheet():
    wb = openpyxl.Workbook()
    hidden = wb.active
    hidden.title = "Hidden"
    hidden.append(["Test", "Result"])
    hidden.append(["Hidden", "1"])
    hidden.sheet_state = "hidden"
    shown = wb.create_sheet("Shown")
    shown.append(["Test", "Result"])
    shown.append(["Shown", "2"])
    wb.active = 1
    save(wb, "hidden_first_sheet.xlsx")


def empty_first_sheet():
    wb = openpyxl.Workbook()
    wb.active.title = "Empty"
    data = wb.create_sheet("Data")
    data.append(["Test", "Result"])
    data.append(["Glucose", "5.4"])
    save(wb, "empty_first_sheet.xlsx")


def header_only():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Header"
    ws.append(["Test", "Result", "Units"])
    save(wb, "header_only.xlsx")


def main():
    title_blank_header()
    short_and_long_rows()
    number_formats("number_formats.xlsx")
    number_formats("number_formats_1904.xlsx", CALENDAR_MAC_1904)
    hidden_first_sheet()
    empty_first_sheet()
    header_only()
    return 0


if __name__ == "__main__":
    sys.exit(main())
