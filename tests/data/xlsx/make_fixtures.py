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


def display_fidelity():
    """What a spreadsheet program displays, beside the trickier cells of real workbooks: the 1904
    date system declared beside an extension element of the same name (x14:workbookPr), the
    built-in date formats 14 and 22 on a birth date in 1926, and text cells shown through the
    text section of their format."""
    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "Display"
    ws.append(["Case", "Value"])
    rows = [
        ("date 14", datetime.date(1926, 10, 18), "mm-dd-yy"),  # openpyxl's name of id 14
        ("date 14 recent", datetime.date(2016, 1, 1), "mm-dd-yy"),
        ("datetime 22", datetime.datetime(1926, 10, 18, 7, 5), "m/d/yy h:mm"),  # id 22
        ("text prefix", "12", '"KABA:"@'),
        ("text padded", "neg", "_ @_"),
        ("text section", "n/a", '0.00;-0.00;0;"T:"@'),
        ("number beside", 1.5, '0.00;-0.00;0;"T:"@'),
    ]
    for case, value, fmt in rows:
        ws.append([case, value])
        ws.cell(row=ws.max_row, column=2).number_format = fmt
    path = os.path.join(HERE, "display_fidelity.xlsx")
    save(wb, "display_fidelity.xlsx")
    # Newer producers add an extension list after the sheets, holding x14:workbookPr.
    import shutil
    import tempfile
    import zipfile
    ext = ('<extLst><ext uri="{140A7094-0E35-4892-8432-C4D2E57EDEB5}" '
           'xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">'
           '<x14:workbookPr defaultImageDpi="220"/></ext></extLst>')
    tmp = tempfile.mktemp(suffix=".xlsx")
    with zipfile.ZipFile(path) as src, zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == "xl/workbook.xml":
                data = data.replace(b"</workbook>", ext.encode() + b"</workbook>")
            dst.writestr(item, data)
    shutil.move(tmp, path)


def cover_sheet_first():
    """A cover sheet first, the results second, notes third: as partners send them."""
    wb = openpyxl.Workbook()
    cover = wb.active
    cover.title = "Cover"
    cover["A1"] = "Quarterly results for Northside Clinic"
    results = wb.create_sheet("Results")
    results.append(["Test", "Result", "Units"])
    results.append(["Glucose", "5.4", "mmol/L"])
    notes = wb.create_sheet("Notes")
    notes.append(["Note"])
    notes.append(["Fasting samples"])
    save(wb, "cover_sheet_first.xlsx")


def main():
    title_blank_header()
    short_and_long_rows()
    number_formats("number_formats.xlsx")
    number_formats("number_formats_1904.xlsx", CALENDAR_MAC_1904)
    hidden_first_sheet()
    empty_first_sheet()
    header_only()
    display_fidelity()
    cover_sheet_first()
    return 0


if __name__ == "__main__":
    sys.exit(main())
