#!/usr/bin/python3
"""Draws the PDF lab reports that the PDF reader's tests read, with a producer that is not ours.

Run with Debian's Python (it has reportlab):  /usr/bin/python3 tests/data/pdf/make_fixtures.py
The PDFs are written next to this script and committed; `invariant=1` makes reruns byte-identical.

  --bench-dir DIR [--count N]   instead writes N one-page reports (default 200) into DIR for the
                                speed comparison in bench/pdf_read_bench.sh.
"""

import argparse
import io
import os
import sys

from PIL import Image, ImageDraw
from reportlab.lib.pagesizes import letter
from reportlab.lib.utils import ImageReader
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "Helvetica"
BOLD = "Helvetica-Bold"


def new_canvas(path, compress=1):
    c = canvas.Canvas(path, pagesize=letter, invariant=1, pageCompression=compress)
    c.setFont(FONT, 10)
    return c


def row(c, y, cells, font=FONT, size=10):
    """Draws each (x, text) as its own string: no blank glyphs between columns."""
    c.setFont(font, size)
    for x, text in cells:
        if text:
            c.drawString(x, y, text)


def omega_report(path, patient="DOE, JANE", accession="A123456", compress=1):
    """omega: a labelled header block (label and value drawn apart), table Analyte/Cutoff/Result,
    a footnote under the first column and a wrapped analyte name."""
    c = new_canvas(path, compress)
    row(c, 750, [(50, "OMEGA LABORATORIES - TOXICOLOGY REPORT")], font=BOLD, size=14)
    row(c, 720, [(50, "PATIENT NAME"), (140, patient), (320, "ACCESSION"), (400, accession)])
    row(c, 706, [(50, "PATIENT DOB"), (140, "01/02/1980"), (320, "ORDER CODE"), (400, "TOX-9")])
    row(c, 692, [(50, "COLLECTED"), (140, "03/04/2024 08:15"), (320, "PROVIDER"),
                 (400, "Dr. A. Smith")])
    row(c, 660, [(50, "Analyte"), (250, "Cutoff"), (400, "Result")], font=BOLD)
    rows = [("Amphetamines", "500 ng/mL", "Negative"),
            ("Cocaine Metabolite", "150 ng/mL", "Positive"),
            ("Opiates", "300 ng/mL", "Negative")]
    y = 644
    for analyte, cutoff, result in rows:
        row(c, y, [(50, analyte), (250, cutoff), (400, result)])
        y -= 14
    row(c, y, [(50, "(benzoylecgonine)")])  # second printed line of a wrapped name
    y -= 14
    row(c, y, [(50, "* see note 1")], size=8)
    row(c, 40, [(50, "Page 1 of 1")], size=8)
    c.showPage()
    c.save()


def metabolic_report(path):
    """metabolic: two panels, each after its anchor line; a row without its optional Flag."""
    c = new_canvas(path)
    row(c, 750, [(50, "METABOLIC PANEL REPORT")], font=BOLD, size=14)
    row(c, 720, [(50, "Patient: DOE, JANE"), (300, "DOB: 01/02/1980")])
    row(c, 706, [(50, "Accession: M-778812"), (300, "Collected: 03/04/2024")])
    header = [(50, "Test"), (180, "Result"), (260, "Flag"), (320, "Reference Range"),
              (450, "Units")]
    row(c, 670, [(50, "BASIC METABOLIC PANEL")], font=BOLD)
    row(c, 654, header, font=BOLD)
    y = 638
    for test, result, flag, ref, units in [("Glucose", "105", "H", "70-99", "mg/dL"),
                                           ("Sodium", "140", "", "136-145", "mmol/L"),
                                           ("Potassium", "4.1", "", "3.5-5.1", "mmol/L")]:
        row(c, y, [(50, test), (180, result), (260, flag), (320, ref), (450, units)])
        y -= 14
    row(c, y - 16, [(50, "HEPATIC FUNCTION PANEL")], font=BOLD)
    y -= 32
    row(c, y, header, font=BOLD)
    y -= 16
    for test, result, flag, ref, units in [("ALT", "22", "", "7-56", "U/L"),
                                           ("AST", "45", "H", "10-40", "U/L")]:
        row(c, y, [(50, test), (180, result), (260, flag), (320, ref), (450, units)])
        y -= 14
    c.showPage()
    c.save()


def tox_lcms_report(path):
    """tox-lcms: three sections; the drug screen has two drug columns side by side, a line whose
    right half is empty, and its header repeated at the top of page 2."""
    c = new_canvas(path)
    row(c, 750, [(50, "TOXICOLOGY LCMS CONFIRMATION")], font=BOLD, size=14)
    row(c, 720, [(50, "Patient: ROE, RICHARD"), (300, "DOB: 05/06/1975")])
    row(c, 706, [(50, "Lab Acc#: TX-1001"), (300, "Collected: 02/03/2024")])
    row(c, 692, [(50, "Specimen Type: Urine")])
    row(c, 660, [(50, "Specimen Validity Testing")], font=BOLD)
    row(c, 644, [(50, "TEST"), (200, "RESULTS"), (290, "FLAG"), (360, "REFERENCE RANGE")],
        font=BOLD)
    y = 628
    for cells in [("Creatinine", "85.2 mg/dL", "", "20-400 mg/dL"),
                  ("pH", "6.1", "", "4.5-9.0"),
                  ("Oxidants", "Positive", "A", "Negative")]:
        row(c, y, list(zip([50, 200, 290, 360], cells)))
        y -= 14
    row(c, y - 16, [(50, "Presumptive (Drug Screen)")], font=BOLD)
    y -= 32
    drug_header = [(50, "DRUG"), (150, "RESULTS"), (220, "REF. RANGE"),
                   (320, "DRUG"), (420, "RESULTS"), (490, "REF. RANGE")]
    row(c, y, drug_header, font=BOLD)
    y -= 16
    for cells in [("Amphetamines", "Negative", "<500", "Barbiturates", "Negative", "<200"),
                  ("Benzodiazepines", "Positive", "<200", "Cocaine", "Negative", "<150"),
                  ("Opiates", "Negative", "<300", "", "", "")]:
        row(c, y, list(zip([50, 150, 220, 320, 420, 490], cells)))
        y -= 14
    row(c, 40, [(50, "Page 1 of 2")], size=8)
    c.showPage()

    row(c, 750, drug_header, font=BOLD)  # the table continues on the next page
    row(c, 734, list(zip([50, 150, 220, 320, 420, 490],
                         ("Oxycodone", "Negative", "<100", "THC", "Negative", "<50"))))
    row(c, 700, [(50, "Definitive (Drug Identification by LCMS Confirmation)")], font=BOLD)
    row(c, 684, [(50, "Test"), (200, "Results"), (290, "Detected Result"), (420, "Cutoff")],
        font=BOLD)
    row(c, 668, [(50, "Lorazepam"), (200, "Positive"), (290, "412 ng/mL"), (420, "50 ng/mL")])
    row(c, 654, [(50, "Alprazolam"), (200, "Negative"), (420, "25 ng/mL")])
    row(c, 40, [(50, "Page 2 of 2")], size=8)
    c.showPage()
    c.save()


def generic_report(path):
    """For the generic detector: labelled fields on lines of their own (one string each, with its
    text layer blanks), a table headed Test Name / Result / Reference Range / Units, and a second
    table headed Compound / Result / Cutoff."""
    c = new_canvas(path)
    row(c, 750, [(50, "ACME CLINICAL LABORATORY")], font=BOLD, size=14)
    row(c, 720, [(50, "Patient Name: Jane Doe")])
    row(c, 706, [(50, "Collected: 01/02/2024    Received: 01/03/2024")])
    row(c, 670, [(50, "Test Name"), (200, "Result"), (300, "Reference Range"), (430, "Units")],
        font=BOLD)
    y = 654
    for cells in [("Glucose", "105", "70-99", "mg/dL"),
                  ("Hemoglobin A1c", "5.4", "4.0-5.6", "%"),
                  ("HDL Cholesterol", "Pending", "", "mg/dL"),
                  ("Comment: fasting sample", "", "", "")]:
        row(c, y, list(zip([50, 200, 300, 430], cells)))
        y -= 14
    row(c, y - 20, [(50, "Compound"), (200, "Result"), (300, "Cutoff")], font=BOLD)
    y -= 36
    for cells in [("Amphetamine", "Negative", "500 ng/mL"),
                  ("THC COOH", "Positive", "15 ng/mL")]:
        row(c, y, list(zip([50, 200, 300], cells)))
        y -= 14
    c.showPage()
    c.save()


def lowercase_analytes_report(path):
    """For the generic detector: analytes whose names start with a lower-case letter (eGFR
    flagged L, pCO2, pH, iCa), and an all-lower-case name with a result that the row tests
    refuse."""
    c = new_canvas(path)
    row(c, 750, [(50, "NORTHSIDE BLOOD GAS AND RENAL REPORT")], font=BOLD, size=14)
    row(c, 720, [(50, "Patient Name: Jane Doe")])
    row(c, 680, [(50, "Test"), (180, "Result"), (260, "Flag"), (320, "Reference Range"),
                 (450, "Units")], font=BOLD)
    y = 664
    for cells in [("Creatinine", "1.4", "H", "0.6-1.2", "mg/dL"),
                  ("eGFR", "52", "L", ">60", "mL/min"),
                  ("pCO2", "38", "", "35-45", "mmHg"),
                  ("pH", "7.41", "", "7.35-7.45", ""),
                  ("iCa", "1.21", "", "1.15-1.33", "mmol/L"),
                  ("amphetamine", "Negative", "", "", "")]:
        row(c, y, list(zip([50, 180, 260, 320, 450], cells)))
        y -= 14
    c.showPage()
    c.save()


def glyph_row(c, y, cells, font=FONT, size=10):
    """Draws every character on its own, at the place the whole string would put it, and draws
    no blank glyphs: the words are only apart by their gaps, as some producers write them."""
    c.setFont(font, size)
    for x, text in cells:
        for i, ch in enumerate(text):
            if ch != " ":
                c.drawString(x + c.stringWidth(text[:i], font, size), y, ch)


def no_space_glyphs_report(path):
    """For the generic detector: a report drawn without any blank glyph."""
    c = new_canvas(path)
    glyph_row(c, 750, [(50, "ACME CLINICAL LABORATORY")], font=BOLD, size=14)
    glyph_row(c, 720, [(50, "Patient Name: Jane Doe")])
    glyph_row(c, 680, [(50, "Test Name"), (200, "Result"), (300, "Units")], font=BOLD)
    y = 664
    for cells in [("Vitamin D 25-OH", "32", "ng/mL"), ("Vitamin B12", "410", "pg/mL")]:
        glyph_row(c, y, list(zip([50, 200, 300], cells)))
        y -= 14
    c.showPage()
    c.save()


def scanned_report(path):
    """A page that is only an image of text: no text layer at all."""
    img = Image.new("L", (400, 120), 255)
    draw = ImageDraw.Draw(img)
    draw.text((10, 10), "Analyte  Cutoff  Result", fill=0)
    draw.text((10, 40), "Opiates  300  Negative", fill=0)
    buf = io.BytesIO()
    img.save(buf, format="PNG")
    buf.seek(0)
    c = canvas.Canvas(path, pagesize=letter, invariant=1)
    c.drawImage(ImageReader(buf), 50, 500, width=400, height=120)
    c.showPage()
    c.save()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def fixtures():
    omega_report(os.path.join(HERE, "omega_report.pdf"))
    metabolic_report(os.path.join(HERE, "metabolic_report.pdf"))
    tox_lcms_report(os.path.join(HERE, "tox_lcms_report.pdf"))
    generic_report(os.path.join(HERE, "generic_report.pdf"))
    scanned_report(os.path.join(HERE, "scanned_no_text.pdf"))
    lowercase_analytes_report(os.path.join(HERE, "lowercase_analytes.pdf"))
    no_space_glyphs_report(os.path.join(HERE, "no_space_glyphs.pdf"))
    with open(os.path.join(HERE, "omega_report.pdf"), "rb") as f:
        whole = f.read()
    write(os.path.join(HERE, "truncated.pdf"), whole[: len(whole) // 3])
    write(os.path.join(HERE, "not_a_pdf.pdf"), b"Analyte,Cutoff,Result\nOpiates,300,Negative\n")

    # Seeds of the reader's fuzz target: the fixtures, and one report with its content stream
    # uncompressed so that mutations reach the text operators.
    seeds = os.path.join(HERE, "..", "fuzz", "pdf_reader_fuzz")
    os.makedirs(seeds, exist_ok=True)
    for name in sorted(os.listdir(HERE)):
        if name.endswith(".pdf"):
            with open(os.path.join(HERE, name), "rb") as f:
                write(os.path.join(seeds, name), f.read())
    omega_report(os.path.join(seeds, "omega_uncompressed.pdf"), compress=0)


def bench_reports(directory, count):
    os.makedirs(directory, exist_ok=True)
    for i in range(count):
        omega_report(os.path.join(directory, "report-%04d.pdf" % i),
                     patient="PATIENT %04d" % i, accession="A%06d" % i)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench-dir")
    parser.add_argument("--count", type=int, default=200)
    args = parser.parse_args()
    if args.bench_dir:
        bench_reports(args.bench_dir, args.count)
    else:
        fixtures()
    return 0


if __name__ == "__main__":
    sys.exit(main())
