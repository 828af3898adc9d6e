"""The peer of `pdf_bench --reports=N DIR` for bench/pdf_vs_reportlab.sh: writes N reports of the
same 1,000 rows with the same layout through reportlab's canvas, the fastest way reportlab
offers: A4, margins 10/10/10/20.0025 mm, the letterhead logo on 5 of 12 grid columns at 80 %,
red rules of 1 and 0.4 mm, Liberation Sans embedded, 6 columns of 2 grid units with 1.8 mm
above and below each cell's text, text wrapped at blanks, rows moved whole to the next page.

With --fit it lays out the fitted table of `pdf_bench --fit`: every cell measured with the
embedded font, each column at least as wide as its widest word, the rest of the page shared out
by what each column's longest line asks beyond that, as src/format/pdf/pdf_fit.cc does.

Run with Debian's python3 (it has reportlab): /usr/bin/python3 pdf_vs_reportlab.py N DIR [--fit]
"""
import os
import sys

from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.lib.utils import ImageReader, simpleSplit
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.pdfmetrics import stringWidth
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "src", "format", "pdf")
pdfmetrics.registerFont(TTFont("Sans", os.path.join(ASSETS, "fonts", "LiberationSans-Regular.ttf")))
pdfmetrics.registerFont(TTFont("Sans-Bold", os.path.join(ASSETS, "fonts", "LiberationSans-Bold.ttf")))
LOGO = os.path.join(ASSETS, "logo", "letterhead-logo.png")

RED = (236 / 255, 34 / 255, 39 / 255)
PAGE_W, PAGE_H = A4
LEFT, TOP, BOTTOM = 10 * mm, 10 * mm, 20.0025 * mm
UNIT = (PAGE_W - 20 * mm) / 12
SIZE = 10
LINE = SIZE * 1.2
PAD = 1.8 * mm
GAP = 1.5 * mm

COLUMNS = ["sample", "test", "result", "units", "flag", "comment"]
HEADERS = ["Sample", "Test", "Result", "Units", "Flag", "Comment"]
TESTS = ["Sodium", "Potassium", "Chloride", "Glucose", "Creatinine", "Urea nitrogen",
         "Hemoglobin", "Alanine aminotransferase"]
UNITS = ["mmol/L", "mmol/L", "mmol/L", "mg/dL", "mg/dL", "mg/dL", "g/dL", "U/L"]


def report_records(rows):
    """The same rows as reportRecords in bench/pdf_bench.cc."""
    out = []
    for i in range(rows):
        out.append({
            "sample": "S%06d" % (100000 + i),
            "test": TESTS[i % 8],
            "result": "%d.%d" % (i % 250, i % 10),
            "units": UNITS[i % 8],
            "flag": "H" if i % 9 == 0 else ("L" if i % 13 == 0 else ""),
            "comment": "hemolysed sample, result may be falsely elevated" if i % 10 == 0 else "",
        })
    return out


class Document:
    def __init__(self, path):
        self.c = canvas.Canvas(path, pagesize=A4)
        self.y = TOP  # from the page's top edge

    def _fit(self, height):
        if self.y + height > PAGE_H - BOTTOM and self.y > TOP:
            self.c.showPage()
            self.y = TOP

    def rule(self, thickness_mm):
        h = thickness_mm * mm
        self._fit(h)
        self.c.setFillColorRGB(*RED)
        self.c.rect(LEFT, PAGE_H - self.y - h, 12 * UNIT, h, stroke=0, fill=1)
        self.y += h

    def gap(self, h_mm):
        self._fit(h_mm * mm)
        self.y += h_mm * mm

    def letterhead(self, logo):
        h = 18 * mm
        self._fit(h)
        w = 5 * UNIT * 0.8
        ih = w * 331 / 1300
        self.c.drawImage(logo, LEFT, PAGE_H - self.y - ih, w, ih)
        self.y += h
        self.rule(1)
        self.gap(3)

    def text_row(self, h_mm, text):
        h = 6 * mm if h_mm is None else h_mm * mm
        self._fit(h)
        self.c.setFillColorRGB(0, 0, 0)
        self.c.setFont("Sans", SIZE)
        self.c.drawString(LEFT, PAGE_H - self.y - baseline(), text)
        self.y += h

    def cells(self, values, font, widths):
        wrapped = [simpleSplit(v, font, SIZE, w - GAP) if v else [] for v, w in zip(values, widths)]
        h = 2 * PAD + max(len(w) for w in wrapped) * LINE
        self._fit(h)
        self.c.setFillColorRGB(0, 0, 0)
        self.c.setFont(font, SIZE)
        x = LEFT
        for lines, width in zip(wrapped, widths):
            for n, line in enumerate(lines):
                y = self.y + PAD + n * LINE + baseline()
                self.c.drawString(x, PAGE_H - y, line)
            x += width
        self.y += h

    def save(self):
        self.c.save()


def baseline():
    ascent, descent = 0.905 * SIZE, 0.212 * SIZE
    return (LINE - ascent - descent) / 2 + ascent


def fit_widths(records, total):
    """Column widths from the content, measured with the embedded font (see the module text)."""
    gap = GAP + 0.01

    def extent(text, font):
        line = max((stringWidth(l, font, SIZE) for l in text.split("\n")), default=0)
        word = max((stringWidth(w, font, SIZE) for w in text.split()), default=0)
        return line, word

    natural, minimum = [], []
    for label in HEADERS:
        line, word = extent(label, "Sans-Bold")
        natural.append(line)
        minimum.append(word)
    for r in records:
        for j, c in enumerate(COLUMNS):
            line, word = extent(r[c], "Sans")
            natural[j] = max(natural[j], line)
            minimum[j] = max(minimum[j], word)
    natural = [n + gap for n in natural]
    minimum = [m + gap for m in minimum]
    if sum(natural) <= total:
        return [n + (total - sum(natural)) * n / sum(natural) for n in natural]
    if sum(minimum) <= total:
        wanted = sum(natural) - sum(minimum)
        return [m + (total - sum(minimum)) * (n - m) / wanted for n, m in zip(natural, minimum)]
    cap, below, ordered = total, 0, sorted(minimum)
    for i, m in enumerate(ordered):
        cap = (total - below) / (len(ordered) - i)
        if cap <= m:
            break
        below += m
    return [min(m, cap) for m in minimum]


def write_report(path, records, logo, fit):
    doc = Document(path)
    widths = fit_widths(records, 12 * UNIT) if fit else [2 * UNIT] * len(COLUMNS)
    doc.letterhead(logo)
    doc.text_row(6, "Riverside Clinical Laboratory")
    doc.text_row(6, "Printed 1900-01-00 00:00:00")
    doc.text_row(6, "")
    doc.cells(HEADERS, "Sans-Bold", widths)
    doc.rule(0.4)
    for r in records:
        doc.cells([r[c] for c in COLUMNS], "Sans", widths)
    doc.text_row(6, "")
    doc.text_row(6, "Total: %d" % len(records))
    doc.save()


def main():
    count, out_dir = int(sys.argv[1]), sys.argv[2]
    fit = sys.argv[3:] == ["--fit"]
    records = report_records(1000)
    logo = ImageReader(LOGO)
    for i in range(count):
        write_report(os.path.join(out_dir, "report-%d.pdf" % (i + 1)), records, logo, fit)


if __name__ == "__main__":
    main()
