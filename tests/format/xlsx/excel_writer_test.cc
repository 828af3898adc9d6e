// ExcelWriter: a one-sheet workbook of text cells that reads back exactly, through our reader
// and through other programs (openpyxl, LibreOffice), and every failure message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "format/xlsx/excel.h"
#include "format/xlsx/number_format.h"
#include "format/xlsx/package.h"
#include "format/xlsx/workbook.h"
#include "format/xlsx/xml.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/read_all.h"
#include "testing/records.h"
#include "testing/temp_tree.h"
#include "util/quote.h"

namespace corvane::format {
namespace {

using namespace std::string_literals;
using testrecords::Dump;
using testrecords::RecordOf;
using Strings = std::vector<std::string>;

// Cells of every row joined by \x1f, rows ended by \x1e: the form the openpyxl script prints.
std::string joinRows(const xlsx::Rows& rows) {
  // Neither separator occurs in the test values, which do contain newlines and tabs, so cell and
  // row boundaries stay unambiguous. Ending each row, not just separating them, keeps an empty
  // last row visible.
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += '\x1f';
      out += row[i];
    }
    out += '\x1e';
  }
  return out;
}

// Writes `bytes` as `name` in `tree`; returns its path.
std::string tempFile(const testfiles::TempTree& tree, const std::string& name,
                     const std::string& bytes) {
  const std::string path = tree.path(name);
  testfiles::writeAll(path, bytes);
  return path;
}

// Gives back what the command printed, or an empty string if it could not be started. The exit
// status is dropped, so callers judge by the output; those that add 2>&1 get error text in the
// result, where it breaks the comparison and shows up in the failure.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Asks whether this user may execute the file, not merely whether it is there.
bool exists(const char* path) { return access(path, X_OK) == 0; }

// Values a lab sheet holds, chosen to trip a writer: numbers that must stay text, spaces at
// the ends, markup characters, non-ASCII, empty values and an absent column.
const std::vector<std::string> kColumns = {"Test", "Result", "Units", "Note"};
// The third record has an empty Result and no Note at all. The two must end up alike, since a
// sheet has no way to tell a missing column from an empty value.
std::vector<Record> labRecords() {
  return {
      RecordOf({{"Test", "Glucose"}, {"Result", "7.10"}, {"Units", "mmol/L"}, {"Note", "007"}}),
      RecordOf({{"Test", "  HbA1c "}, {"Result", "1e5"}, {"Units", "%"}, {"Note", "<a & b>"}}),
      RecordOf({{"Test", "Creatinine"}, {"Result", ""}, {"Units", "µmol/L"}}),
      RecordOf({{"Test", "Date"},
                {"Result", "2024-01-15"},
                {"Units", "=1+1"},
                {"Note", "two\nlines\tand tab"}}),
  };
}

TEST(ExcelWriterTest, WritesTextCellsThatReadBackExactly) {
  std::string out;
  // With null headers the column names themselves label the columns, which is why the records read
  // back under the same names.
  ASSERT_OK(ExcelWriter().Write(out, labRecords(), kColumns, nullptr));
  auto records = testread::ReadRecords(ExcelReader(1), out);
  ASSERT_OK(records);
  EXPECT_EQ(Dump(*records), (Strings{"{Test=Glucose Result=7.10 Units=mmol/L Note=007}",
                                     "{Test=  HbA1c  Result=1e5 Units=% Note=<a & b>}",
                                     "{Test=Creatinine Result= Units=µmol/L Note=}",
                                     "{Test=Date Result=2024-01-15 Units==1+1 "
                                     "Note=two\nlines\tand tab}"}));

  auto wb = xlsx::Workbook::Open(out);
  ASSERT_OK(wb);
  EXPECT_EQ(util::ListText(wb->SheetNames()), "[Sheet1]");
}

TEST(ExcelWriterTest, EveryCellIsAStringCell) {
  std::string out;
  ASSERT_OK(ExcelWriter().Write(out, labRecords(), kColumns, nullptr));
  auto package = xlsx::Package::Open(out, xlsx::Limits());
  ASSERT_OK(package);
  std::string sheet;
  // The part arrives in chunks that may break inside a tag, so they are joined before the text is
  // searched.
  ASSERT_OK(package->Stream("xl/worksheets/sheet1.xml", [&](std::string_view chunk) {
    sheet += chunk;
    return util::Ok();
  }));
  std::size_t cells = 0, strings = 0;
  // The space after <c matters: without it the search would also count <cols> and <col> elements.
  for (std::size_t i = sheet.find("<c "); i != std::string::npos; i = sheet.find("<c ", i + 1)) {
    ++cells;
    std::size_t end = sheet.find('>', i);
    if (sheet.substr(i, end - i).find("t=\"s\"") != std::string::npos) ++strings;
  }
  // Four records of four columns give 16 places. The empty Result and the absent Note write no
  // cell, which leaves 14 values.
  EXPECT_EQ(cells, 18u);  // 4 labels and 14 non-empty values
  EXPECT_EQ(strings, cells);
}

TEST(ExcelWriterTest, HeadersLabelTheColumnsAndZeroRecordsGiveTheHeaderRowOnly) {
  std::vector<std::string> headers = {"Analyte", "Value"};
  std::string out;
  // The given headers replace the column names in row 1, while the columns would still select the
  // values if there were records.
  ASSERT_OK(ExcelWriter().Write(out, {}, {"Test", "Result"}, &headers));
  auto wb = xlsx::Workbook::Open(out);
  ASSERT_OK(wb);
  auto rows = wb->ReadRows(0);
  ASSERT_OK(rows);
  EXPECT_EQ(joinRows(*rows), "Analyte\x1fValue\x1e");
  // The writer accepts an empty table that the reader then refuses, so a file written from zero
  // records does not make the round trip.
  EXPECT_ERROR(testread::ReadRecords(ExcelReader(), out),
               "excel: sheet \"Sheet1\" has a header but no data rows");
}

TEST(ExcelWriterTest, TextXmlCannotHoldIsEscapedAndBadUtf8Repaired) {
  // A parser turns a raw carriage return into a line feed, and XML 1.0 has no form for NUL, bell
  // or U+FFFE, so these need the _xHHHH_ escape. Text that already looks like one, as _x0041_
  // does, must be escaped too or it would read back as A. The byte FF occurs in no valid UTF-8 and
  // becomes U+FFFD. The explicit length 5 keeps the text after the NUL.
  std::vector<Record> records = {
      RecordOf({{"v", "cr\r\nlf"}}),        RecordOf({{"v", std::string("nul\0x", 5)}}),
      RecordOf({{"v", "bell\a"}}),          RecordOf({{"v", "_x0041_ stays"}}),
      RecordOf({{"v", "non\xEF\xBF\xBE"}}), RecordOf({{"v", "bad \xFF byte"}}),
      RecordOf({{"v", "]]> & <"}}),
  };
  std::string out;
  ASSERT_OK(ExcelWriter().Write(out, records, {"v"}, nullptr));
  auto read = testread::ReadRecords(ExcelReader(1), out);
  ASSERT_OK(read);
  // The s suffix keeps the expected text whole; a plain literal would end at its NUL character.
  EXPECT_EQ(Dump(*read), (Strings{"{v=cr\r\nlf}", "{v=nul\0x}"s, "{v=bell\a}", "{v=_x0041_ stays}",
                                  "{v=non\xEF\xBF\xBE}", "{v=bad \uFFFD byte}", "{v=]]> & <}"}));
}

TEST(ExcelWriterTest, SameRecordsGiveTheSameBytes) {
  std::string first, second;
  ASSERT_OK(ExcelWriter().Write(first, labRecords(), kColumns, nullptr));
  sleep(1);  // a clock anywhere in the package would show now
  ASSERT_OK(ExcelWriter().Write(second, labRecords(), kColumns, nullptr));
  // Comparing inside EXPECT_TRUE keeps two binary workbooks out of the failure message.
  EXPECT_TRUE(first == second);
}

TEST(ExcelWriterTest, AppendsToWhatTheOutputHolds) {
  std::string out = "kept";
  ASSERT_OK(ExcelWriter().Write(out, labRecords(), kColumns, nullptr));
  // A zip archive starts with PK, so the workbook must begin right after the four characters
  // already there. Offsets inside the archive must not assume an empty output.
  EXPECT_EQ(out.substr(0, 6), "keptPK");
}

TEST(ExcelWriterTest, FailureMessagesLeaveTheOutputAlone) {
  std::vector<std::string> one = {"a"};
  std::vector<std::string> long_header = {std::string(32768, 'h')};
  std::vector<std::string> wide(16385, "c");
  // The first record is good and the second is one character too long, so the error arises after a
  // row has been accepted. It names row 2 but cell A3, because the header takes sheet row 1.
  std::vector<Record> long_value = {RecordOf({{"a", "ok"}}),
                                    RecordOf({{"a", std::string(32768, 'x')}})};
  // Exactly at the limit of 32,767 characters, which must still be written and read back in full.
  std::vector<Record> long_but_fits = {RecordOf({{"a", std::string(32767, 'x')}})};
  struct Case {
    std::string name;
    std::vector<Record> records;
    std::vector<std::string> columns;
    // Null means no headers. The cases only point at the vectors, so those must be declared before
    // the table and outlive the loop.
    const std::vector<std::string>* headers;
    std::string error;
  };
  const std::vector<std::string> two = {"x", "y"};
  const Case cases[] = {
      {"no columns", {}, {}, nullptr, "excel: no columns to write"},
      {"headers length", {}, {"a"}, &two, "excel: headers length 2 does not match columns length 1"},
      {"long header", {}, {"a"}, &long_header,
       "excel: writing header: cell A1 holds 32768 characters, more than the 32767 a cell can "
       "hold"},
      {"too wide", {}, wide, nullptr,
       "excel: writing header: column 16385 is outside the sheet (1 to 16384)"},
      {"long value", long_value, {"a"}, nullptr,
       "excel: writing row 2: cell A3 holds 32768 characters, more than the 32767 a cell can "
       "hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "before";
    EXPECT_ERROR(ExcelWriter().Write(out, c.records, c.columns, c.headers), c.error);
    // Even a failure in the middle of the rows must leave earlier content as it was, so nothing
    // may be appended before the whole workbook has succeeded.
    EXPECT_EQ(out, "before");
  }
  std::string out;
  ASSERT_OK(ExcelWriter().Write(out, long_but_fits, {"a"}, nullptr));
  auto read = testread::ReadRecords(ExcelReader(1), out);
  ASSERT_OK(read);
  // size() counts bytes, which equals the number of characters here only because the value is
  // plain ASCII.
  EXPECT_EQ((*read)[0].GetOr("a").size(), 32767u);
}

TEST(ExcelWriterTest, RefusesMoreRecordsThanASheetHasRows) {
  std::vector<Record> records(1048576);  // one more than fits below the header
  std::string out;
  // Record n goes to sheet row n + 1, so record 1,048,576 would need row 1,048,577. The message
  // gives both numbers.
  EXPECT_ERROR(ExcelWriter().Write(out, records, {"a"}, nullptr),
               "excel: row 1048576 cell name: row 1048577 is outside the sheet (1 to 1048576)");
  EXPECT_TRUE(out.empty());
}

TEST(ExcelWriterTest, OpenpyxlReadsTheSameTexts) {
  // The shell prints ok only after a successful import, and any error text is merged into the
  // output, so the comparison holds just when the module loads without printing anything.
  if (!exists("/usr/bin/python3") ||
      run("/usr/bin/python3 -c 'import openpyxl' 2>&1 && echo ok") != "ok\n") {
    GTEST_SKIP() << "python3-openpyxl is not installed";
  }
  std::string out;
  ASSERT_OK(ExcelWriter().Write(out, labRecords(), kColumns, nullptr));
  const testfiles::TempTree tree("excel-writer-");
  std::string path = tempFile(tree, "openpyxl.xlsx", out);
  // Backslashes are doubled so that Python, not C++, interprets \x1e and \x1f. The script asserts
  // that each value is a string, which catches a cell stored as a number. It drops empty cells at
  // the end of a row, because iter_rows pads rows to the sheet's width and the Creatinine row has
  // no Note.
  const char* script =
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "ws = wb.worksheets[0]\n"
      "out = [wb.sheetnames[0] + '\\x1e']\n"
      "for row in ws.iter_rows(values_only=True):\n"
      "    cells = ['' if v is None else v for v in row]\n"
      "    assert all(isinstance(v, str) for v in cells), cells\n"
      "    while cells and cells[-1] == '': cells.pop()\n"
      "    out.append('\\x1f'.join(cells) + '\\x1e')\n"
      "sys.stdout.buffer.write(''.join(out).encode('utf-8'))\n";
  std::string script_path = tempFile(tree, "read.py", script);
  std::string got = run("/usr/bin/python3 " + script_path + " " + path + " 2>&1");

  auto wb = xlsx::Workbook::Open(out);
  ASSERT_OK(wb);
  auto rows = wb->ReadRows(0);
  ASSERT_OK(rows);
  EXPECT_EQ(got, "Sheet1\x1e" + joinRows(*rows));
  // The comparison above would also hold if both readers lost the same digit, so the trailing zero
  // of 7.10 is checked by itself.
  EXPECT_NE(got.find("7.10\x1f"), std::string::npos);
}

TEST(ExcelWriterTest, LibreOfficeOpensTheWorkbook) {
  if (!exists("/usr/bin/soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  std::vector<Record> records = {
      RecordOf({{"Test", "Glucose"}, {"Result", "7.10"}}),
      RecordOf({{"Test", "Sodium"}, {"Result", "0140"}}),
  };
  std::string out;
  ASSERT_OK(ExcelWriter().Write(out, records, {"Test", "Result"}, nullptr));
  const testfiles::TempTree tree("excel-writer-");
  const std::string dir = tree.path("lo");
  std::string path = tempFile(tree, "lo.xlsx", out);
  // The profile and HOME are private to the test, so another running instance or the user's
  // settings cannot interfere. The output of the command is discarded; a failed conversion shows
  // when the CSV file is read.
  run("mkdir -p " + dir + " && HOME=" + dir + " timeout 180 soffice --headless --norestore " +
      "-env:UserInstallation=file://" + dir + "/profile --convert-to csv --outdir " + dir + " " +
      path + " >/dev/null 2>&1");
  // Both 7.10 and 0140 would lose a zero if the cells were numbers.
  EXPECT_EQ(testfiles::readAll(dir + "/lo.csv"), "Test,Result\nGlucose,7.10\nSodium,0140\n");
}

// Values for typed cells: numbers that General shows as written and numbers it would not,
// dates of the column's layout and texts that only look like one.
const std::vector<std::string> kTypedColumns = {"Test", "Result", "Drawn", "Note"};
// Each column after Test mixes values that can become typed with ones that cannot. In Drawn only
// the first is a usable date: 30 February does not exist, 1899-12-31 lies before the serials in
// use, and 2026-1-5 lacks the zeros the layout writes.
std::vector<Record> typedRecords() {
  return {
      RecordOf({{"Test", "Glucose"}, {"Result", "7.10"}, {"Drawn", "2026-12-15"}, {"Note", "42"}}),
      RecordOf({{"Test", "Sodium"}, {"Result", "140"}, {"Drawn", "2026-02-30"}, {"Note", "0042"}}),
      RecordOf(
          {{"Test", "Potassium"}, {"Result", "-3.25"}, {"Drawn", "1899-12-31"}, {"Note", "1e5"}}),
      RecordOf({{"Test", "Urea"},
                {"Result", "123456789012345678"},
                {"Drawn", "2026-1-5"},
                {"Note", "-0"}}),
  };
}

// "2006-01-02" dates, read the simple way a test can trust.
ExcelWriterOptions typedOptions(bool styled) {
  ExcelWriterOptions options;
  options.styled = styled;
  options.infer_types = true;
  ExcelDateColumn drawn;
  // The number format needs a backslash before each dash to show it literally, and C++ needs that
  // backslash doubled.
  drawn.number_format = "yyyy\\-mm\\-dd";
  drawn.serial = [](std::string_view v) -> std::optional<double> {
    int y = 0, m = 0, d = 0;
    // The length test is what rejects 2026-1-5, which sscanf alone would accept with its eight
    // characters. The copy into a string is needed because a string_view need not end in a NUL.
    if (v.size() != 10 || std::sscanf(std::string(v).c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) {
      return std::nullopt;
    }
    // This is only a rough range check: 30 February passes it, yet cell C3 must stay text, so its
    // refusal has to come from DateSerial or from the writer.
    if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    return xlsx::DateSerial(y, m, d, 0, 0, 0, 0);
  };
  // Entries match the columns by position, so the third one belongs to Drawn. Note has no entry,
  // and the shorter list leaves it without a date format.
  options.dates = {std::nullopt, std::nullopt, drawn};
  return options;
}

std::string sheetXml(const std::string& workbook) {
  auto package = xlsx::Package::Open(workbook, xlsx::Limits());
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
  // and the test below keeps an invalid package from being touched.
  EXPECT_TRUE(package.has_value());
  std::string sheet;
  if (package) {
    EXPECT_TRUE(package->Stream("xl/worksheets/sheet1.xml", [&](std::string_view chunk) {
      sheet += chunk;
      return util::Ok();
    }).has_value());
  }
  return sheet;
}

// The cell element of `ref` in the sheet XML, up to its end.
std::string cellXml(const std::string& sheet, const std::string& ref) {
  // The quote after the reference is part of the search, so B1 does not find B10. A missing cell
  // gives an empty string, which fails the comparisons made with it.
  const std::size_t at = sheet.find("<c r=\"" + ref + "\"");
  if (at == std::string::npos) return "";
  return sheet.substr(at, sheet.find("</c>", at) + 4 - at);
}

TEST(ExcelWriterTest, TypedAndStyledWorkbooksShowTheSameTexts) {
  std::string plain;
  // The plain workbook, with text cells only, is the yardstick: types and styling may change how a
  // value is stored but not what is read back.
  ASSERT_OK(ExcelWriter().Write(plain, typedRecords(), kTypedColumns, nullptr));
  for (bool styled : {false, true}) {
    SCOPED_TRACE(styled ? "styled" : "not styled");
    std::string out;
    ASSERT_OK(ExcelWriter(typedOptions(styled)).Write(out, typedRecords(), kTypedColumns, nullptr));
    auto back = testread::ReadRecords(ExcelReader(1), out);
    ASSERT_OK(back);
    EXPECT_EQ(Dump(*back), Dump(*testread::ReadRecords(ExcelReader(1), plain)));
    const std::string sheet = sheetXml(out);
    // Shared strings are numbered by first use: the four labels take 0 to 3, Glucose takes 4 and
    // 7.10 takes 5. As a number, General would show it as 7.1.
    EXPECT_EQ(cellXml(sheet, "B2"), R"(<c r="B2" t="s"><v>5</v></c>)") << "7.10 stays text";
    EXPECT_EQ(cellXml(sheet, "B3"), R"(<c r="B3"><v>140</v></c>)");
    EXPECT_EQ(cellXml(sheet, "B4"), R"(<c r="B4"><v>-3.25</v></c>)");
    // A double cannot hold all 18 digits, so a number cell would bring back a different value.
    EXPECT_NE(cellXml(sheet, "B5").find("t=\"s\""), std::string::npos) << "18 digits stay text";
    // The date serial is 46371, and the first 20 characters of the cell end with its leading 4.
    // The s attribute is what makes the number show as a date.
    EXPECT_EQ(cellXml(sheet, "C2").substr(0, 20), R"(<c r="C2" s="1"><v>4)") << "a date cell";
    // The Drawn cells are dates the column cannot show as written. In Note, 0042, 1e5 and -0 are
    // numbers whose General display would differ from the text.
    for (const char* text : {"C3", "C4", "C5", "D3", "D4", "D5"}) {
      EXPECT_NE(cellXml(sheet, text).find("t=\"s\""), std::string::npos) << text;
    }
    EXPECT_EQ(cellXml(sheet, "D2"), R"(<c r="D2"><v>42</v></c>)");
    // Comparing with `styled` checks both ways: the feature must be there when it is asked for and
    // absent when it is not.
    EXPECT_EQ(sheet.find("state=\"frozen\"") != std::string::npos, styled);
    // Four columns and the header plus four records give A1:D5, so the filter covers the label row
    // as well.
    EXPECT_EQ(sheet.find("<autoFilter ref=\"A1:D5\"/>") != std::string::npos, styled);
    EXPECT_EQ(sheet.find("<cols>") != std::string::npos, styled);
  }
}

TEST(ExcelWriterTest, StyledTextWorkbookKeepsEveryCellText) {
  ExcelWriterOptions options;
  options.styled = true;
  std::string out;
  ASSERT_OK(ExcelWriter(options).Write(out, labRecords(), kColumns, nullptr));
  const std::string sheet = sheetXml(out);
  // The header cell has both a style and a string type. Its value 0 points to the first shared
  // string, the label Test.
  EXPECT_EQ(cellXml(sheet, "A1"), R"(<c r="A1" s="1" t="s"><v>0</v></c>)") << "bold header";
  // Styling alone does not turn on typing, and this body cell has no s attribute, so the bold look
  // stays in the header row.
  EXPECT_EQ(cellXml(sheet, "B2"), R"(<c r="B2" t="s"><v>5</v></c>)");
  EXPECT_NE(sheet.find(R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>)"),
            std::string::npos);
  // Widths follow the longest text: "Creatinine" (10 characters) and two of margin.
  EXPECT_NE(sheet.find(R"(<col min="1" max="1" width="12.00" customWidth="1"/>)"),
            std::string::npos) << sheet.substr(0, 800);
  std::string plain;
  ASSERT_OK(ExcelWriter().Write(plain, labRecords(), kColumns, nullptr));
  auto back = testread::ReadRecords(ExcelReader(1), out);
  ASSERT_OK(back);
  EXPECT_EQ(Dump(*back), Dump(*testread::ReadRecords(ExcelReader(1), plain)));
}

TEST(ExcelWriterTest, OpenpyxlSeesTheLookAndLosslessNumbers) {
  if (!exists("/usr/bin/python3") ||
      run("/usr/bin/python3 -c 'import openpyxl' 2>&1 && echo ok") != "ok\n") {
    GTEST_SKIP() << "python3-openpyxl is not installed";
  }
  std::string out;
  ASSERT_OK(ExcelWriter(typedOptions(true)).Write(out, typedRecords(), kTypedColumns, nullptr));
  const testfiles::TempTree tree("excel-writer-");
  std::string path = tempFile(tree, "typed.xlsx", out);
  // The script prints the Python type beside each value, so a number kept as text differs from a
  // real one even when both look alike. Dates also print their number format, since openpyxl
  // recognises a date by it.
  const char* script =
      "import sys, datetime, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "ws = wb.worksheets[0]\n"
      "print(ws.freeze_panes, ws.auto_filter.ref, ws['A1'].font.b, ws['B2'].font.b)\n"
      "for row in ws.iter_rows(min_row=2):\n"
      "    print(' '.join(type(c.value).__name__ + ':' + (c.value.strftime('%Y-%m-%d') + '@' + c.number_format"
      " if isinstance(c.value, datetime.datetime) else str(c.value)) for c in row))\n";
  std::string script_path = tempFile(tree, "typed.py", script);
  // Of the values below the header only four are typed: one date, the integers 42 and 140, and the
  // float -3.25. The rest stay str with every digit and zero in place.
  EXPECT_EQ(run("/usr/bin/python3 " + script_path + " " + path + " 2>&1"),
            "A2 A1:D5 True False\n"
            "str:Glucose str:7.10 datetime:2026-12-15@yyyy\\-mm\\-dd int:42\n"
            "str:Sodium int:140 str:2026-02-30 str:0042\n"
            "str:Potassium float:-3.25 str:1899-12-31 str:1e5\n"
            "str:Urea str:123456789012345678 str:2026-1-5 str:-0\n");
}

TEST(ExcelWriterTest, LibreOfficeShowsTypedCellsAsTheDefaultTexts) {
  if (!exists("/usr/bin/soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const testfiles::TempTree tree("excel-writer-");
  const std::string dir = tree.path("lo");
  // Index 0 holds the export of the plain workbook and index 1 that of the typed and styled one.
  // They get different file names because both conversions write to the same directory.
  std::string csv[2];
  for (int typed = 0; typed < 2; ++typed) {
    std::string out;
    ASSERT_OK((typed ? ExcelWriter(typedOptions(true)) : ExcelWriter())
                  .Write(out, typedRecords(), kTypedColumns, nullptr));
    const std::string name = typed ? "typed" : "plain";
    std::string path = tempFile(tree, name + ".xlsx", out);
    run("mkdir -p " + dir + " && HOME=" + dir + " timeout 180 soffice --headless --norestore " +
        "-env:UserInstallation=file://" + dir + "/profile --convert-to csv --outdir " + dir +
        " " + path + " >/dev/null 2>&1");
    csv[typed] = testfiles::readAll(dir + "/" + name + ".csv");
  }
  // Without this check two conversions that both produced nothing would compare equal and pass.
  EXPECT_NE(csv[0], "");
  EXPECT_EQ(csv[1], csv[0]);
}

model::Output excelOutput(const std::string& layout) {
  // The layout is pasted into the JSON as it is, so it must not contain quotes or backslashes.
  // Going through the spec parser gives the output the same settings a user's spec would.
  auto spec = model::ParseSpec(R"({"id": "s", "version": "1", "source": {"format": "csv"},
      "outputs": [{"name": "book", "target": {"format": "excel", "columns": [
        {"name": "When", "dateLayout": ")" + layout + R"("}, {"name": "Value"}],
        "excel": {"cellTypes": "infer"}}}]})");
  // The message is built only on failure, so error() is not called on a spec that parsed.
  EXPECT_TRUE(spec.has_value()) << spec.error().message();
  return spec ? spec->outputs[0] : model::Output();
}

// A column's dateLayout gives date cells only for values that read back as the same text.
TEST(ExcelWriterTest, DateColumnsReadBackAsTheirTexts) {
  struct Case {
    const char* layout;
    std::vector<std::string> dates;  // become date cells
    std::vector<std::string> texts;  // stay text cells
  };
  // The texts to refuse mostly resemble dates but would come back changed: .25 would be shown as
  // .250, and 06:31 AM as 6:31 AM. 1900-03-01 is the first day after the 29 February 1900 that
  // Excel's serials count although the calendar has no such day.
  const Case cases[] = {
      {"2006-01-02T15:04:05", {"2026-12-15T06:31:10", "1900-03-01T00:00:00"},
       {"2026-12-15 06:31:10", "2026-02-30T00:00:00", "1899-12-31T00:00:00"}},
      {"02/01/2006", {"15/12/2026", "01/03/1900"}, {"15/12/26", "32/12/2026"}},
      {"Jan 2, 2006 3:04 PM", {"Dec 15, 2026 6:31 AM", "Mar 1, 2000 12:00 PM"},
       {"Dec 15, 2026 06:31 AM"}},
      {"2006-01-02 15:04:05.000", {"2026-12-15 06:31:10.250"}, {"2026-12-15 06:31:10.25"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    auto options = ExcelOptionsFor(excelOutput(c.layout));
    ASSERT_OK(options);
    std::vector<Record> records;
    // Dates go in first and texts after them, so the position of a record alone tells which kind
    // of cell it must become.
    for (const auto* list : {&c.dates, &c.texts}) {
      for (const std::string& v : *list) records.push_back(RecordOf({{"When", v}, {"Value", "1"}}));
    }
    std::string out;
    ASSERT_OK(ExcelWriter(*options).Write(out, records, {"When", "Value"}, nullptr));
    auto back = testread::ReadRecords(ExcelReader(1), out);
    ASSERT_OK(back);
    // The records themselves are the expectation here, so a date cell passes only if its display
    // gives back the exact original text.
    EXPECT_EQ(Dump(*back), Dump(records));
    const std::string sheet = sheetXml(out);
    for (std::size_t i = 0; i < records.size(); ++i) {
      // Record 0 is on sheet row 2, below the labels, and When is column A.
      const std::string cell = cellXml(sheet, "A" + std::to_string(i + 2));
      const bool text = cell.find("t=\"s\"") != std::string::npos;
      EXPECT_EQ(text, i >= c.dates.size()) << records[i].GetOr("When") << ": " << cell;
    }
  }
}

TEST(ExcelWriterTest, LayoutsNoSpreadsheetShowsAreRefused) {
  // A date serial carries no time zone, so a layout with MST could not be shown. The refusal comes
  // while the options are built, before any record is written.
  EXPECT_ERROR(ExcelOptionsFor(excelOutput("2006-01-02 15:04 MST")),
               R"(excel: column "When": dateLayout "2006-01-02 15:04 MST" has no spreadsheet )"
               R"(date format)");
}

}  // namespace
}  // namespace corvane::format
