// The workbook reading layer: sheet lists, rows as display texts, and hostile packages.
#include "format/xlsx/workbook.h"

#include <gtest/gtest.h>

#include <string>

#include "format/xlsx/package_builder.h"
#include "format/xlsx/relationships.h"
#include "format/xlsx/xml.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "util/quote.h"

namespace corvane::format::xlsx {
namespace {

using testing::BuildWorkbook;
using testing::BuildZip;
using testing::WorkbookPackageParts;
using testing::WorkbookParts;

// Rows in one line: each row in brackets, its cells quoted.
std::string show(const Rows& rows) {
  // An empty row shows as [] and an empty cell as "", so a skipped row, a padded gap and a dropped
  // trailing cell all look different in the expected texts.
  std::string out;
  for (const auto& row : rows) {
    out += '[';
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ' ';
      out += util::Quote(row[i]);
    }
    out += ']';
  }
  return out;
}

std::string fixture(const std::string& name) {
  return testfiles::readAll(std::string(CORVANE_TEST_DATA) + "/xlsx/" + name);
}

// Opening and reading report their errors through the one Result, so a caller sees a failure of
// either step the same way. The bytes must outlive the local workbook. A temporary passed as the
// argument does, since it lives until the caller's whole expression has ended.
util::Result<Rows> firstSheet(std::string_view bytes, const Limits& limits = Limits()) {
  auto wb = Workbook::Open(bytes, limits);
  if (!wb) return tl::unexpected(wb.error());
  return wb->ReadRows(0);
}

TEST(WorkbookTest, ReadsFixturesFromRealProducers) {
  struct Case {
    const char* file;
    const char* rows;
  };
  // A blank row in the file stays as [], and no row is fitted to its header: the Sodium row of the
  // second file keeps its two cells and the Potassium row its four.
  const Case cases[] = {
      {"title_blank_header.xlsx",
       R"(["Lab report"][]["Test" "Result" "Units"]["Glucose" "5.4" "mmol/L"])"
       R"(["Sodium" "140" "mmol/L"]["Potassium" "4.1" "mmol/L"])"},
      {"short_and_long_rows.xlsx",
       R"(["Test" "Result" "Units"]["Glucose" "5.4" "mmol/L"]["Sodium" "140"])"
       R"(["Potassium" "4.1" "mmol/L" "extra"])"},
      {"libreoffice_report.xlsx",
       R"(["Lab report"][]["Test" "Result" "Units" "Collected"])"
       R"(["Glucose" "5.40" "mmol/L" "2024-01-15"]["HbA1c" "6.3%" "%" "15.01.2024 08:30"])"
       R"(["Sodium" "0.3"])"},
  };
  for (const auto& c : cases) {
    auto rows = firstSheet(fixture(c.file));
    ASSERT_OK(rows);
    EXPECT_EQ(show(*rows), c.rows) << c.file;
  }
}

TEST(WorkbookTest, NumberFormatsShowAsSpreadsheetsShowThem) {
  // The last piece uses the delimiter ~ because "(2.50)" puts a closing bracket right before a
  // quote, which would end a plain R"( literal early.
  const char* want =
      R"(["Case" "Value"]["general sum" "0.3"]["two decimals" "7.10"]["percent" "26%"])"
      R"(["percent decimals" "7.25%"]["thousands" "1,234,567"]["date" "2024-01-15"])"
      R"(["datetime" "2024-01-15 8:30:00"]["short date" "1/15/24"]["integer" "42"])"
      R"(["large" "1E+20"]["text digits" "007"]["boolean" "TRUE"]["time" "14:05"])"
      R"~(["negative in brackets" "(2.50)"])~";
  // openpyxl writes one workbook in both date systems; LibreOffice re-saves it with its own
  // format codes and shared strings. All show the same texts.
  for (const char* file :
       {"number_formats.xlsx", "number_formats_1904.xlsx", "libreoffice_number_formats.xlsx"}) {
    auto rows = firstSheet(fixture(file));
    ASSERT_OK(rows);
    EXPECT_EQ(show(*rows), want) << file;
  }
}

TEST(WorkbookTest, SheetNamesInWorkbookOrderIncludingHidden) {
  const std::string bytes = fixture("hidden_first_sheet.xlsx");  // must outlive the workbook
  auto wb = Workbook::Open(bytes);
  ASSERT_OK(wb);
  EXPECT_EQ(util::ListText(wb->SheetNames()), "[Hidden Shown]");
  // Index 0 is the hidden sheet, so indexes count hidden sheets exactly as SheetNames lists them.
  auto rows = wb->ReadRows(0);
  ASSERT_OK(rows);
  EXPECT_EQ(show(*rows), R"(["Test" "Result"]["Hidden" "1"])");
}

TEST(WorkbookTest, CellKindsAndPositions) {
  WorkbookParts w;
  // Index 1 joins its two runs to HbA1c and drops the phonetic text in rPh. In index 2, _x0009_
  // becomes a tab, while _x005F_ becomes a bare underscore that must not be decoded again with
  // what follows: the result ends in the literal text _x0041_. Index 3 keeps its outer spaces.
  w.shared_strings =
      "<si><t>plain</t></si>"
      "<si><r><t>Hb</t></r><r><rPr><b/></rPr><t>A1c</t></r><rPh><t>IGNORED</t></rPh></si>"
      "<si><t>tab_x0009_and_x005F_x0041_</t></si>"
      "<si><t xml:space=\"preserve\">  spaced  </t></si>";
  // Positions come from the references where there are any. Row 1 is absent and gives [], and A2
  // with C2 leaves "" for column B. The cell after B3 has no reference and lands in C3. The row
  // after row 4 becomes row 5, and the absent row 6 gives [] because row 7 has content. Row 20 has
  // no cells, so the result ends at row 8 and is not padded to twenty rows.
  w.sheet_data =
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"C2\" t=\"s\"><v>1</v></c></row>"
      "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>2</v></c><c t=\"s\"><v>3</v></c></row>"
      // inline rich text, a formula's string result, an error, booleans
      "<row r=\"4\"><c t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
      "<c t=\"str\"><f>A1&amp;\"x\"</f><v>calc</v></c><c t=\"e\"><v>#DIV/0!</v></c>"
      "<c t=\"b\"><v>0</v></c><c t=\"b\"><v>1</v></c></row>"
      // rows and cells without references follow the previous ones
      "<row><c><v>1.5</v></c><c><v>2</v></c></row>"
      // trailing empty and formatted-only cells are not part of the row
      "<row r=\"7\"><c r=\"A7\"><v>7</v></c><c r=\"B7\" s=\"0\"/><c r=\"C7\" t=\"inlineStr\">"
      "<is><t></t></is></c></row>"
      // cells out of order, and a repeated one: by column, the later wins
      "<row r=\"8\"><c r=\"C8\"><v>3</v></c><c r=\"A8\"><v>1</v></c><c r=\"A8\"><v>9</v></c>"
      "</row>"
      "<row r=\"20\" spans=\"1:3\"/>";
  auto rows = firstSheet(BuildWorkbook(w));
  ASSERT_OK(rows);
  EXPECT_EQ(show(*rows),
            R"([]["plain" "" "HbA1c"]["" "tab\tand_x0041_" "  spaced  "])"
            R"(["inline" "calc" "#DIV/0!" "FALSE" "TRUE"]["1.5" "2"][])"
            R"(["7"]["9" "" "3"])");
}

TEST(WorkbookTest, GeneralShowsFifteenDigitsAndStylesApplyFormats) {
  WorkbookParts w;
  // A cell's s attribute counts into cellXfs alone. The entry in cellStyleXfs must not shift that
  // count, and the dxfs entry that gives id 164 the code "0" must not replace "0.000": the cell
  // with s="1" and value 2 has to show 2.000, not 2.
  w.styles =
      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/></numFmts>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
      "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/>"
      "<xf numFmtId=\"10\"/></cellXfs>"
      "<dxfs count=\"1\"><dxf><numFmt numFmtId=\"164\" formatCode=\"0\"/></dxf></dxfs>";
  // Serial 45306 is 15 January 2024. The style index 99 lies beyond the four entries and falls
  // back to General, so 7.10 shows as 7.1. A value that does not parse as a number shows
  // unchanged, while spaces around one that does are dropped.
  w.sheet_data =
      "<row r=\"1\"><c><v>0.30000000000000004</v></c><c s=\"1\"><v>2</v></c>"
      "<c s=\"2\"><v>45306</v></c><c s=\"3\"><v>0.5</v></c><c s=\"99\"><v>7.10</v></c>"
      "<c><v>1.0E+3</v></c><c><v>not a number</v></c><c><v> 12 </v></c></row>";
  auto rows = firstSheet(BuildWorkbook(w));
  ASSERT_OK(rows);
  EXPECT_EQ(show(*rows),
            R"(["0.3" "2.000" "1/15/2024" "50.00%" "7.1" "1000" "not a number" "12"])");
}

TEST(WorkbookTest, Date1904System) {
  WorkbookParts w;
  w.workbook_pr = "<workbookPr date1904=\"true\"/>";
  w.styles = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
  // In this system serial 0 is the first day of 1904. The second serial is 1462 less than the
  // 45306 that stands for the same date in the 1900 system.
  w.sheet_data = "<row r=\"1\"><c s=\"1\"><v>0</v></c><c s=\"1\"><v>43844</v></c></row>";
  const std::string bytes = BuildWorkbook(w);
  auto wb = Workbook::Open(bytes);
  ASSERT_OK(wb);
  EXPECT_TRUE(wb->Date1904());
  auto rows = wb->ReadRows(0);
  ASSERT_OK(rows);
  EXPECT_EQ(show(*rows), R"(["1/1/1904" "1/15/2024"])");
}

// Newer producers add an extension element of the same local name (x14:workbookPr) in the
// workbook's extension list; only the workbook's own properties choose the date system.
TEST(WorkbookTest, ExtensionPropertiesLeaveTheDateSystemAlone) {
  // Both directions are needed: with only one, a reader that took the flag from the wrong element,
  // or always used the same system, could still pass.
  for (const bool date1904 : {true, false}) {
    WorkbookParts w;
    // The extension list rides in the workbook_pr text, directly after the real element, and
    // carries the opposite flag. Matching on the local name alone would let the later element
    // override the first.
    w.workbook_pr = std::string("<workbookPr date1904=\"") + (date1904 ? "1" : "0") +
                    "\"/><extLst><ext uri=\"{C1}\" xmlns:x14=\"http://schemas.microsoft.com/"
                    "office/spreadsheetml/2009/9/main\"><x14:workbookPr date1904=\"" +
                    (date1904 ? "0" : "1") + "\" defaultImageDpi=\"220\"/></ext></extLst>";
    w.styles = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
    // The two systems lie 1462 days apart, so this one serial gives 1/1/2016 or 12/31/2011, and a
    // wrong choice shows in the text as well as in Date1904.
    w.sheet_data = "<row r=\"1\"><c s=\"1\"><v>40908</v></c></row>";
    const std::string bytes = BuildWorkbook(w);
    auto wb = Workbook::Open(bytes);
    ASSERT_OK(wb);
    EXPECT_EQ(wb->Date1904(), date1904);
    auto rows = wb->ReadRows(0);
    ASSERT_OK(rows);
    EXPECT_EQ(show(*rows), date1904 ? R"(["1/1/2016"])" : R"(["12/31/2011"])");
  }
}

// Text cells show through the text section of their format: the fourth section, or the one
// that holds '@'; numbers and formats without such a section are as before.
TEST(WorkbookTest, TextCellsShowThroughTheTextSection) {
  WorkbookParts w;
  // Format 164 has a single section, and its '@' makes it a text section. In 165 each underscore
  // reserves the width of the character after it, here a space, so "neg" gains one space on either
  // side. Format 166 has all four sections, and text uses the last: "x" becomes "T:x!". Built-in
  // format 49 is plain '@', and 2 is 0.00, which has no text section and leaves the text alone.
  w.styles =
      "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"&quot;KABA:&quot;@\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"_ @_ \"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"0.00;-0.00;0;&quot;T:&quot;@&quot;!&quot;\"/>"
      "</numFmts><cellXfs count=\"6\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>"
      "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"49\"/>"
      "<xf numFmtId=\"2\"/></cellXfs>";
  w.shared_strings = "<si><t>pos</t></si>";
  w.sheet_data =
      "<row r=\"1\"><c s=\"1\" t=\"s\"><v>0</v></c><c s=\"2\" t=\"inlineStr\"><is><t>neg"
      "</t></is></c><c s=\"3\" t=\"str\"><v>x</v></c><c s=\"4\" t=\"s\"><v>0</v></c>"
      "<c s=\"5\" t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c></row>"
      "<row r=\"2\"><c s=\"3\"><v>1.5</v></c><c s=\"3\"><v>-2</v></c></row>";
  auto rows = firstSheet(BuildWorkbook(w));
  ASSERT_OK(rows);
  EXPECT_EQ(show(*rows), R"(["KABA:pos" " neg " "T:x!" "pos" "pos" "pos"]["1.50" "-2.00"])");
}

// Packages that other readers open: a shared-string table named but missing reads as empty,
// and local headers that disagree with the central directory on a timestamp do not matter.
TEST(WorkbookTest, OpensPackagesOtherReadersOpen) {
  WorkbookParts w;
  w.shared_strings = "<si><t>gone</t></si>";
  w.sheet_data = "<row><c t=\"inlineStr\"><is><t>kept</t></is></c></row>";
  testing::Parts parts = WorkbookPackageParts(w);
  // Both pop_back calls rely on the shared strings being the last part. If the builder's order
  // changed, they would remove another part and the test would check something else.
  ASSERT_EQ(parts.back().first, "xl/sharedStrings.xml");
  parts.pop_back();
  auto rows = firstSheet(BuildZip(parts));
  ASSERT_OK(rows);
  EXPECT_EQ(show(*rows), R"(["kept"])");
  // An empty table is harmless only until a cell refers to it: index 0 into no strings is an
  // error, not an empty cell.
  w.sheet_data = "<row><c t=\"s\"><v>0</v></c></row>";
  parts = WorkbookPackageParts(w);
  parts.pop_back();
  EXPECT_ERROR(firstSheet(BuildZip(parts)),
               "shared string index \"0\" is out of range (0 strings)");

  w.sheet_data = "<row><c><v>1</v></c></row>";
  std::string bytes = BuildWorkbook(w);
  // The signature shows that the archive starts with a local file header. Version, flags and
  // method fill bytes 4 to 9 after it, so byte 10 is the first of the time field. The central
  // directory keeps its own, unaltered copy.
  ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
  bytes[10] = static_cast<char>(bytes[10] ^ 0x21);  // the first local header's time
  rows = firstSheet(bytes);
  ASSERT_OK(rows);
  EXPECT_EQ(show(*rows), R"(["1"])");
}

TEST(WorkbookTest, PrefixedNamespacesAndAbsoluteOrRelativeTargets) {
  // Some producers prefix every element (x:row) and name parts with absolute paths.
  const char* ns = testing::kMainNs;
  // The order in x:sheets differs both from the sheetId values and from the order of the
  // relationships, so each sheet can be found only through its rel:id. One target is absolute and
  // starts with a slash; the sheet targets are relative to the folder book, and
  // "./sheets/../sheets/two.xml" has to reduce to book/sheets/two.xml.
  std::string bytes = BuildZip({
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"a\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/"
       "officeDocument\" Target=\"/book/main.xml\"/></Relationships>"},
      {"book/main.xml",
       std::string("<x:workbook xmlns:x=\"") + ns +
           "\" xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<x:sheets><x:sheet name=\"Second\" sheetId=\"2\" rel:id=\"s2\"/>"
           "<x:sheet name=\"First\" sheetId=\"1\" rel:id=\"s1\"/></x:sheets></x:workbook>"},
      {"book/_rels/main.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"s1\" Type=\"t/worksheet\" Target=\"sheets/one.xml\"/>"
       "<Relationship Id=\"s2\" Type=\"t/worksheet\" Target=\"./sheets/../sheets/two.xml\"/>"
       "</Relationships>"},
      {"book/sheets/one.xml", std::string("<x:worksheet xmlns:x=\"") + ns +
                                  "\"><x:sheetData><x:row><x:c t=\"inlineStr\"><x:is><x:t>one"
                                  "</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>"},
      {"book/sheets/two.xml", std::string("<worksheet xmlns=\"") + ns +
                                  "\"><sheetData><row><c><v>2</v></c></row></sheetData>"
                                  "</worksheet>"},
  });
  auto wb = Workbook::Open(bytes);
  ASSERT_OK(wb);
  EXPECT_EQ(util::ListText(wb->SheetNames()), "[Second First]");
  // Index 0 is the sheet listed first, "Second", although its sheetId is 2.
  auto second = wb->ReadRows(0);
  ASSERT_OK(second);
  EXPECT_EQ(show(*second), R"(["2"])");
  auto first = wb->ReadRows(1);
  ASSERT_OK(first);
  EXPECT_EQ(show(*first), R"(["one"])");
}

TEST(WorkbookTest, ResolvesRelationshipTargets) {
  // A target is relative to the folder of the part that names it, and ".." climbs one folder: from
  // xl/worksheets it leads to xl/drawings. A leading slash means the package root and is dropped,
  // as part names are kept without one. An empty source stands for the package itself, which has
  // its relationships in _rels/.rels.
  EXPECT_EQ(ResolveTarget("xl/workbook.xml", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(ResolveTarget("xl/workbook.xml", "/xl/styles.xml"), "xl/styles.xml");
  EXPECT_EQ(ResolveTarget("xl/worksheets/sheet1.xml", "../drawings/d.xml"), "xl/drawings/d.xml");
  EXPECT_EQ(ResolveTarget("", "xl/workbook.xml"), "xl/workbook.xml");
  EXPECT_EQ(RelationshipsPartName("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
  EXPECT_EQ(RelationshipsPartName(""), "_rels/.rels");
}

TEST(WorkbookTest, BrokenPackagesFailToOpen) {
  WorkbookParts good;
  good.sheet_data = "<row><c><v>1</v></c></row>";
  testing::Parts no_workbook = WorkbookPackageParts(good);
  no_workbook.erase(no_workbook.begin() + 1);  // xl/workbook.xml
  testing::Parts doctype = WorkbookPackageParts(good);
  // Part 1 is the workbook here too. The declaration defines an entity that nothing uses, so the
  // refusal must come from the document type itself and not from an expansion.
  doctype[1].second = "<!DOCTYPE workbook [<!ENTITY a \"aaaa\">]>" + doctype[1].second;
  testing::Parts bad_xml = WorkbookPackageParts(good);
  bad_xml[1].second = "<workbook><sheets></workbook>";
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  // The empty archive is a bare end-of-central-directory record, 4 signature bytes and 18 zeros,
  // which is a valid zip with no entries. It therefore opens as a package and fails only at the
  // first part looked up. In the bad XML, the first two tags take 18 characters and "</" two more,
  // so column 21 points at the name in the closing tag.
  const Case cases[] = {
      {"empty input", "", "empty input"},
      {"csv", fixture("csv_renamed.xlsx"), "opening package: Not a zip archive"},
      {"truncated", fixture("truncated.xlsx"), "opening package: Not a zip archive"},
      {"empty archive", std::string("PK\x05\x06", 4) + std::string(18, '\0'),
       "missing part \"_rels/.rels\""},
      {"no workbook part", BuildZip(no_workbook), "missing part \"xl/workbook.xml\""},
      {"no office document",
       BuildZip({{"_rels/.rels", "<Relationships><Relationship Id=\"x\" Type=\"other\" "
                                 "Target=\"a.xml\"/></Relationships>"}}),
       "the package names no workbook part"},
      {"doctype", BuildZip(doctype),
       "part \"xl/workbook.xml\": document type declarations are not allowed"},
      {"bad xml", BuildZip(bad_xml),
       "part \"xl/workbook.xml\": XML error at line 1, column 21: mismatched tag"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_ERROR(Workbook::Open(c.bytes), c.error);
  }
}

TEST(WorkbookTest, BrokenSheetsFailToRead) {
  struct Case {
    std::string sheet_data;
    std::string error;
  };
  // The grid ends at column XFD and row 1048576, and rows count from 1. XFE1, row 1048577 and A0
  // are each one step outside it. Column 107 is counted in the whole sheet part, including the
  // markup the builder puts before the rows, so a change to that markup moves it.
  const Case cases[] = {
      {"<row><c r=\"A0\"><v>1</v></c></row>", "cell reference \"A0\" is not valid"},
      {"<row><c r=\"XFE1\"><v>1</v></c></row>", "cell reference \"XFE1\" is not valid"},
      {"<row r=\"1048577\"><c><v>1</v></c></row>", "row number \"1048577\" is not valid"},
      {"<row><c t=\"s\"><v>4</v></c></row>",
       "shared string index \"4\" is out of range (1 strings)"},
      {"<row><c><v>1</v></row>",
       "part \"xl/worksheets/sheet1.xml\": XML error at line 1, column 107: mismatched tag"},
  };
  for (const auto& c : cases) {
    WorkbookParts w;
    w.shared_strings = "<si><t>only</t></si>";
    w.sheet_data = c.sheet_data;
    SCOPED_TRACE(c.sheet_data);
    EXPECT_ERROR(firstSheet(BuildWorkbook(w)), c.error);
  }
  // A sheet the relationships do not name.
  testing::Parts parts = WorkbookPackageParts(WorkbookParts{});
  // Only the part is renamed. The relationships still point to sheet1.xml, which is the name the
  // error has to give.
  parts[3].first = "xl/worksheets/other.xml";
  EXPECT_ERROR(firstSheet(BuildZip(parts)), "missing part \"xl/worksheets/sheet1.xml\"");
}

// A sheet part inflates and is scanned piece by piece; one holding what the fast scanner leaves
// to expat is parsed again from its start, so where that lies changes nothing.
TEST(WorkbookTest, LargeSheetsReadTheSameWhicheverParserTakesThem) {
  WorkbookParts plain;
  plain.shared_strings = "<si><t>s</t></si>";
  std::string rows;
  for (int r = 1; r <= 5000; ++r) {
    // The second cell has no reference and follows into column B. Row numbers times 7 make every
    // row different, so a lost, repeated or misplaced row shows up in the comparison: row 5000
    // holds 35000.
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
            "\" t=\"s\"><v>0</v></c><c><v>" + std::to_string(r * 7) + "</v></c></row>";
  }
  plain.sheet_data = rows;
  auto want = firstSheet(BuildWorkbook(plain));
  ASSERT_OK(want);
  // This must stop the test on a short result, because the next check indexes row 4999 directly.
  ASSERT_EQ(want->size(), 5000u);
  EXPECT_EQ(show({(*want)[4999]}), "[\"s\" \"35000\"]");

  // The comment goes before the first row, before a row near the middle, and after the last row.
  // In the later positions many rows have already been scanned when the parse starts over, and
  // none of them may appear twice.
  for (std::size_t at : {std::size_t{0}, rows.find("<row", rows.size() / 2), rows.size()}) {
    WorkbookParts commented = plain;
    commented.sheet_data.insert(at, "<!-- note -->");
    SCOPED_TRACE(at);
    auto got = firstSheet(BuildWorkbook(commented));
    ASSERT_OK(got);
    EXPECT_EQ(show(*got), show(*want));
  }

  // An error far into the part is expat's, placed as expat places it.
  WorkbookParts broken = plain;
  // The stray closing tag lies 100 bytes before the end of the rows. The expected message is taken
  // from expat itself, run below over the same part text and name, so it needs no fixed line and
  // column.
  broken.sheet_data.insert(rows.size() - 100, "</v>");
  testing::Parts parts = WorkbookPackageParts(broken);
  class Ignore : public XmlHandler {
    void Start(std::string_view, XmlAttributes) override {}
    void End(std::string_view) override {}
    void Text(std::string_view) override {}
  } ignore;
  util::Status expat = ParseXmlWithExpat(parts[3].second, parts[3].first, ignore);
  ASSERT_FALSE(expat);
  EXPECT_ERROR(firstSheet(BuildZip(parts)), expat.error().message());

  // The used range a sheet declares sizes nothing that matters, however wrong it is.
  for (const char* dimension : {"A1:XFD1048576", "B2", "A1:A0", "junk"}) {
    testing::Parts declared = WorkbookPackageParts(plain);
    declared[3].second.insert(declared[3].second.find("<sheetData>"),
                              std::string("<dimension ref=\"") + dimension + "\"/>");
    SCOPED_TRACE(dimension);
    auto got = firstSheet(BuildZip(declared));
    ASSERT_OK(got);
    EXPECT_EQ(show(*got), show(*want));
  }
}

TEST(WorkbookTest, LimitsStopHostilePackages) {
  // A part that inflates far beyond its compressed size.
  WorkbookParts bomb;
  // The 4 MiB of spaces stand outside any cell, so neither the cell limit nor the text limit is
  // involved. They compress to under 64 KiB, which leaves the inflated size as the only thing
  // beyond the 1 MiB limit.
  bomb.sheet_data = "<row><c><v>1</v></c></row>" + std::string(4 << 20, ' ');
  Limits small;
  small.max_part_bytes = 1 << 20;
  std::string bytes = BuildWorkbook(bomb);
  EXPECT_LT(bytes.size(), 64u * 1024);
  EXPECT_ERROR(firstSheet(bytes, small),
               "part \"xl/worksheets/sheet1.xml\" inflates beyond the limit of 1048576 bytes");
  // The size is checked to the end of the part, even past a cell the sheet reader refuses.
  bomb.sheet_data = "<row><c r=\"A0\"><v>1</v></c></row>" + std::string(4 << 20, ' ');
  EXPECT_ERROR(firstSheet(BuildWorkbook(bomb), small),
               "part \"xl/worksheets/sheet1.xml\" inflates beyond the limit of 1048576 bytes");

  // One cell far to the right in many rows: the rows would hold millions of empty cells.
  WorkbookParts wide;
  // Column XFD makes each row 16384 cells wide once the gap is filled. The 100 rows hold 100
  // written cells but come to 1638400, and the limit of 1000000 is passed in row 62.
  for (int r = 1; r <= 100; ++r) {
    wide.sheet_data += "<row r=\"" + std::to_string(r) + "\"><c r=\"XFD" + std::to_string(r) +
                       "\"><v>1</v></c></row>";
  }
  Limits cells;
  cells.max_cells = 1000000;
  EXPECT_ERROR(firstSheet(BuildWorkbook(wide), cells), "sheet has more than 1000000 cells");

  // One long shared string referenced from many cells.
  WorkbookParts text;
  // The table holds the 100000 bytes once and fits the first limit, so the workbook opens. Each
  // cell then counts the text in full: ten references fill the 1000000 bytes and twenty need twice
  // that.
  text.shared_strings = "<si><t>" + std::string(100000, 'x') + "</t></si>";
  for (int r = 1; r <= 20; ++r) text.sheet_data += "<row><c t=\"s\"><v>0</v></c></row>";
  Limits bytes_limit;
  bytes_limit.max_text_bytes = 1000000;
  EXPECT_ERROR(firstSheet(BuildWorkbook(text), bytes_limit),
               "cell texts exceed the limit of 1000000 bytes");
  // The same limit also applies to the table itself. At 50000 bytes the single string is already
  // too long, so Open fails before a sheet is read.
  bytes_limit.max_text_bytes = 50000;
  EXPECT_ERROR(Workbook::Open(BuildWorkbook(text), bytes_limit),
               "shared strings exceed the limit of 50000 bytes");
}

}  // namespace
}  // namespace corvane::format::xlsx
