// ExcelReader: the first sheet as a table, header detection, and every failure message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "format/delimited.h"
#include "format/xlsx/excel.h"
#include "format/xlsx/package_builder.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/read_all.h"
#include "testing/records.h"
#include "testing/temp_tree.h"

namespace corvane::format {
namespace {

using testrecords::Dump;
using xlsx::testing::BuildWorkbook;
using xlsx::testing::WorkbookParts;
using Strings = std::vector<std::string>;

std::string fixture(const std::string& name) {
  return testfiles::readAll(std::string(CORVANE_TEST_DATA) + "/xlsx/" + name);
}

// A sheet of inline-string cells, one row per list; empty strings leave the cell out.
std::string sheetOf(const std::vector<std::vector<std::string>>& rows) {
  WorkbookParts w;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The row element is written even when the list is empty, so a blank row keeps its place and
    // its number.
    w.sheet_data += "<row r=\"" + std::to_string(r + 1) + "\">";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      // Leaving a cell out does not shift the ones after it, because each written cell names its
      // own position.
      if (rows[r][c].empty()) continue;
      // One letter is computed from the index, so a row passed here can have at most 26 columns, A
      // to Z.
      w.sheet_data += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) +
                      std::to_string(r + 1) + "\" t=\"inlineStr\"><is><t>" + rows[r][c] +
                      "</t></is></c>";
    }
    w.sheet_data += "</row>";
  }
  return BuildWorkbook(w);
}

TEST(ExcelReaderTest, FindsTheHeaderBelowATitleAndBlankRow) {
  const Strings want = {"{Test=Glucose Result=5.4 Units=mmol/L}",
                        "{Test=Sodium Result=140 Units=mmol/L}",
                        "{Test=Potassium Result=4.1 Units=mmol/L}"};
  // Row 3 holds the header, below the title and the blank row. Detection (0) and the explicit row
  // must therefore give the same records.
  for (std::int64_t header_row : {0, 3}) {
    auto records =
        testread::ReadRecords(ExcelReader(header_row), fixture("title_blank_header.xlsx"));
    ASSERT_OK(records);
    EXPECT_EQ(Dump(*records), want) << header_row;
  }
}

TEST(ExcelReaderTest, ShortRowsReadEmptyAndCellsPastTheHeaderAreIgnored) {
  auto records = testread::ReadRecords(ExcelReader(1), fixture("short_and_long_rows.xlsx"));
  ASSERT_OK(records);
  EXPECT_EQ(Dump(*records),
            (Strings{"{Test=Glucose Result=5.4 Units=mmol/L}", "{Test=Sodium Result=140 Units=}",
                     "{Test=Potassium Result=4.1 Units=mmol/L}"}));
}

TEST(ExcelReaderTest, ReadsLibreOfficeWorkbookWithSharedAndRichStrings) {
  auto records = testread::ReadRecords(ExcelReader(), fixture("libreoffice_report.xlsx"));
  ASSERT_OK(records);
  EXPECT_EQ(Dump(*records), (Strings{"{Test=Glucose Result=5.40 Units=mmol/L Collected=2024-01-15}",
                                     "{Test=HbA1c Result=6.3% Units=% Collected=15.01.2024 08:30}",
                                     "{Test=Sodium Result=0.3 Units= Collected=}"}));
}

// Cells as a spreadsheet program displays them (a LibreOffice export, en-US, as shown): the
// 1904 date system beside an x14:workbookPr extension, built-in date formats 14 and 22 on a
// 1926 birth date, text cells through the text section of their format.
const Strings kDisplayFidelity = {"{Case=date 14 Value=10/18/1926}",
                                  "{Case=date 14 recent Value=1/1/2016}",
                                  "{Case=datetime 22 Value=10/18/1926 7:05}",
                                  "{Case=text prefix Value=KABA:12}",
                                  "{Case=text padded Value= neg}",
                                  "{Case=text section Value=T:n/a}",
                                  "{Case=number beside Value=1.50}"};

TEST(ExcelReaderTest, DisplaysWhatSpreadsheetProgramsDisplay) {
  auto records = testread::ReadRecords(ExcelReader(), fixture("display_fidelity.xlsx"));
  ASSERT_OK(records);
  EXPECT_EQ(Dump(*records), kDisplayFidelity);
}

TEST(ExcelReaderTest, DisplayTextMatchesLibreOfficeExport) {
  if (std::system("test -x /usr/bin/soffice") != 0) GTEST_SKIP() << "LibreOffice is not installed";
  const testfiles::TempTree tree("excel-reader-");
  const std::string dir = tree.path("lo");
  // HOME and the profile directory lie inside the temporary tree, so the conversion neither reads
  // nor changes the settings of whoever runs the tests. The time limit turns a hung conversion
  // into a failed command.
  const std::string cmd =
      "mkdir -p " + dir + " && HOME=" + dir + " LC_ALL=C.UTF-8 timeout 300 soffice --headless " +
      "--norestore -env:UserInstallation=file://" + dir + "/profile --convert-to " +
      "'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true' --outdir " + dir + " " +
      CORVANE_TEST_DATA + "/xlsx/display_fidelity.xlsx >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Reading the export back as CSV brings it into the form that Dump gives for the workbook, so
  // both tests compare with one list and the expected texts are themselves checked against
  // LibreOffice.
  auto exported =
      testread::ReadRecords(CSVReader(1), testfiles::readAll(dir + "/display_fidelity.csv"));
  ASSERT_OK(exported);
  EXPECT_EQ(Dump(*exported), kDisplayFidelity);
}

TEST(ExcelReaderTest, HeaderRowSettingCountsSheetRows) {
  // The empty list makes sheet row 2 blank. It still counts, so Test and Result are row 3 although
  // they are the second row with content. Zero and negative settings both mean detection.
  std::string bytes = sheetOf({{"Lab report"}, {}, {"Test", "Result"}, {"Glucose", "5.4"}});
  struct Case {
    std::int64_t header_row;
    Strings want;
  };
  const Case cases[] = {
      {0, {"{Test=Glucose Result=5.4}"}},
      {-4, {"{Test=Glucose Result=5.4}"}},
      {3, {"{Test=Glucose Result=5.4}"}},
      // The title as header: its one column, with the blank row as an empty record.
      {1, {"{Lab report=}", "{Lab report=Test}", "{Lab report=Glucose}"}},
  };
  for (const auto& c : cases) {
    auto records = testread::ReadRecords(ExcelReader(c.header_row), bytes);
    ASSERT_OK(records);
    EXPECT_EQ(Dump(*records), c.want) << c.header_row;
  }
}

TEST(ExcelReaderTest, HeaderNamesAreTakenExactlyAndRepeatedNamesKeepTheLastValue) {
  // In the first data row both Result cells are filled, and 2 replaces 1. The spaces around Test
  // are part of the name, so a lookup of the trimmed name would not find the column.
  std::string bytes = sheetOf({{" Test ", "Result", "Result"}, {"a", "1", "2"}, {"b", "3"}});
  auto records = testread::ReadRecords(ExcelReader(), bytes);
  ASSERT_OK(records);
  // A short row sets the later Result to empty, as the header's order asks.
  EXPECT_EQ(Dump(*records), (Strings{"{ Test =a Result=2}", "{ Test =b Result=}"}));
}

TEST(ExcelReaderTest, TakesTheFirstSheetEvenWhenHidden) {
  auto records = testread::ReadRecords(ExcelReader(), fixture("hidden_first_sheet.xlsx"));
  ASSERT_OK(records);
  EXPECT_EQ(Dump(*records), (Strings{"{Test=Hidden Result=1}"}));
}

TEST(ExcelReaderTest, SheetIsChosenByNameOrPosition) {
  const std::string bytes = fixture("cover_sheet_first.xlsx");
  struct Case {
    std::string name;       // empty: not chosen by name
    std::int64_t position;  // 0: not chosen by position
    std::string want;       // the one record, or the error
  };
  // Names must match in case, so "results" does not find "Results". Positions count from 1 in
  // sheet order, which makes 4 the first one out of range for three sheets.
  const Case cases[] = {
      {"Results", 0, "{Test=Glucose Result=5.4 Units=mmol/L}"},
      {"", 3, "{Note=Fasting samples}"},
      {"results", 0, R"(excel: workbook has no sheet "results")"},
      {"", 4, "excel: workbook has no sheet 4 (it has 3)"},
      // Without a choice the first sheet is read, as a cover sheet cannot be.
      {"", 0, R"(excel: sheet "Cover" has a header but no data rows)"},
  };
  for (const auto& c : cases) {
    model::Schema source;
    // The field is set only when the case chooses by it, since a set but empty name would be a
    // different request from no choice at all.
    if (!c.name.empty()) source.sheet_name = c.name;
    if (c.position != 0) source.sheet_position = c.position;
    auto records = testread::ReadRecords(*ExcelReader().Configured(source), bytes);
    // The result decides what `want` is compared with. A case that expects a record but meets an
    // error still fails, because the message then differs from the record's text.
    if (records) {
      EXPECT_EQ(Dump(*records), Strings{c.want});
    } else {
      EXPECT_EQ(records.error().message(), c.want);
    }
  }
}

TEST(ExcelReaderTest, FailureMessages) {
  WorkbookParts no_sheets;
  no_sheets.sheet_name = "";
  struct Case {
    std::string name;
    std::string bytes;
    std::int64_t header_row;
    std::string error;
  };
  // A truncated workbook fails with the same message as a CSV file, because a zip archive is found
  // through the directory at its end. Messages about the sheet name it, while those about the
  // package come before any sheet is known.
  const Case cases[] = {
      {"csv", fixture("csv_renamed.xlsx"), 0,
       "excel: not a readable .xlsx workbook: opening package: Not a zip archive"},
      {"truncated", fixture("truncated.xlsx"), 0,
       "excel: not a readable .xlsx workbook: opening package: Not a zip archive"},
      {"empty", "", 0, "excel: not a readable .xlsx workbook: empty input"},
      {"unnamed sheet", BuildWorkbook(no_sheets), 0, "excel: workbook has no sheets"},
      {"empty first sheet", fixture("empty_first_sheet.xlsx"), 0,
       "excel: sheet \"Empty\" is empty (no header row)"},
      {"header only", fixture("header_only.xlsx"), 0,
       "excel: sheet \"Header\" has a header but no data rows"},
      {"header row beyond", sheetOf({{"a"}, {"b"}, {"c"}, {"d"}}), 5,
       "excel: headerRow 5 exceeds the 4 rows in sheet \"Sheet1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_ERROR(testread::ReadRecords(ExcelReader(c.header_row), c.bytes), c.error);
  }
  WorkbookParts bad;
  // Digits before letters make no cell reference, and the whole read fails instead of the cell
  // being placed by its order.
  bad.sheet_data = "<row><c r=\"1A\"><v>1</v></c></row>";
  EXPECT_ERROR(testread::ReadRecords(ExcelReader(), BuildWorkbook(bad)),
               "excel: reading sheet \"Sheet1\": cell reference \"1A\" is not valid");
}

TEST(ExcelReaderTest, RefusesTablesThatWouldExplodeIntoEmptyCells) {
  // A wide header and a last row far below: few cells in the sheet, billions in records.
  WorkbookParts w;
  // Three cells span the full sheet: 1,048,575 data rows of 16,384 columns would be 17,179,852,800
  // values. The refusal has to come from the row and column counts, before records are built.
  w.sheet_data = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>h</t></is></c>"
                 "<c r=\"XFD1\" t=\"inlineStr\"><is><t>z</t></is></c></row>"
                 "<row r=\"1048576\"><c r=\"A1048576\"><v>1</v></c></row>";
  EXPECT_ERROR(testread::ReadRecords(ExcelReader(1), BuildWorkbook(w)),
               "excel: sheet \"Sheet1\": 1048575 data rows of 16384 columns exceed the limit "
               "of 10000000 cells");
}

TEST(ExcelReaderTest, ConfiguredTakesHeaderRowFromTheSchema) {
  model::Schema source;
  source.header_row = 3;
  auto configured = ExcelReader().Configured(source);
  // This check has to stop the test on failure, as the static_cast on the next line is valid only
  // for an ExcelReader.
  ASSERT_NE(dynamic_cast<const ExcelReader*>(configured.get()), nullptr);
  EXPECT_EQ(static_cast<const ExcelReader&>(*configured).HeaderRow(), 3);
  EXPECT_EQ(configured->Format(), "excel");
  // Rows above the header are not captured.
  auto read = testread::ReadWithMatter(ExcelReader(), fixture("title_blank_header.xlsx"));
  ASSERT_OK(read);
  EXPECT_TRUE(read->matter.Preamble.empty());
}

}  // namespace
}  // namespace corvane::format
