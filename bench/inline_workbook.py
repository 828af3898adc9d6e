"""A workbook of one sheet whose cells are inline strings, written row by row: the wide and
large workbook inputs of the bench scripts (which import it through PYTHONPATH)."""
import zipfile

NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006"


def column(i):
    """The letters of column i, counting from 0 (A, ..., Z, AA, ...)."""
    s = ""
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        s = chr(65 + r) + s
    return s


def write(path, sheet_name, rows):
    """Writes the rows (lists of values; an empty value makes no cell) as the sheet's rows 1, 2..."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<Types xmlns="%s/content-types"/>' % PKG)
        z.writestr("_rels/.rels", '<Relationships xmlns="%s/relationships">'
                   '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/>'
                   '</Relationships>' % (PKG, REL))
        z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets>'
                   '<sheet name="%s" sheetId="1" r:id="rId1"/></sheets></workbook>'
                   % (NS, REL, sheet_name))
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="%s/relationships">'
                   '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
                   '</Relationships>' % (PKG, REL))
        with z.open("xl/worksheets/sheet1.xml", "w") as sheet:
            sheet.write(('<worksheet xmlns="%s"><sheetData>' % NS).encode())
            for r, values in enumerate(rows, 1):
                sheet.write(('<row r="%d">%s</row>' % (r, "".join(
                    '<c r="%s%d" t="inlineStr"><is><t>%s</t></is></c>' % (column(c), r, v)
                    for c, v in enumerate(values) if v))).encode())
            sheet.write(b"</sheetData></worksheet>")
