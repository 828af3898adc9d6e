// ExcelWriter: a one-sheet workbook of text cells that reads back exactly, through our reader
// and through other programs (openpyxl, LibreOffice), and every failure message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "format/xlsx/excel.h"
#include "format/xlsx/workbook.h"
#include "format/xlsx/xml.h"
#include "testing/expect.h"
#include "testing/read_all.h"
#include "util/quote.h"

namespace corvane::format {
namespace {

Record recordOf(std::initializer_list<std::pair<const char*, std::string>> cells) {
  Record r;
  for (const auto& [name, value] : cells) r.Set(name, value);
  return r;
}

std::string show(const std::vector<Record>& records) {
  std::string out;
  for (const Record& r : records) {
    out += '{';
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (i > 0) out += ' ';
      out += r.Columns()[i] + "=" + util::Quote(r.Values()[i]);
    }
    out += '}';
  }
  return out;
}

// Cells of every row joined by \x1f, rows ended by \x1e: the form the openpyxl script prints.
std::string joinRows(const xlsx::Rows& rows) {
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

std::string tempFile(const std::string& name, const std::string& bytes) {
  std::string path = ::testing::TempDir() + "corvane_excel_writer_" + std::to_string(getpid()) +
                     "_" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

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

bool exists(const char* path) { return access(path, X_OK) == 0; }

// Values a lab sheet holds, chosen to trip a writer: numbers that must stay text, spaces at
// the ends, markup characters, non-ASCII, empty values and an absent column.
const std::vector<std::string> kColumns = {"Test", "Result", "Units", "Note"};
std::vector<Record> labRecords() {
  return {
      recordOf({{"Test", "Glucose"}, {"Result", "7.10"}, {"Units", "mmol/L"}, {"Note", "007"}}),
      recordOf({{"Test", "  HbA1c "}, {"Result", "1e5"}, {"Units", "%"}, {"Note", "<a & b>"}}),
      recordOf({{"Test", "Creatinine"}, {"Result", ""}, {"Units", "µmol/L"}}),
      recordOf({{"Test", "Date"}, {"Result", "2024-01-15"}, {"Units", "=1+1"},
                {"Note", "two\nlines\tand tab"}}),
  };
}

TEST(ExcelWriterTest, WritesTextCellsThatReadBackExactly) {
  std::string out;
  ASSERT_OK(ExcelWriter().Write(out, labRecords(), kColumns, nullptr));
  auto records = testread::ReadRecords(ExcelReader(1), out);
  ASSERT_OK(records);
  EXPECT_EQ(show(*records),
            R"({Test="Glucose" Result="7.10" Units="mmol/L" Note="007"})"
            R"({Test="  HbA1c " Result="1e5" Units="%" Note="<a & b>"})"
            R"({Test="Creatinine" Result="" Units="µmol/L" Note=""})"
            R"({Test="Date" Result="2024-01-15" Units="=1+1" Note="two\nlines\tand tab"})");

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
  ASSERT_OK(package->Stream("xl/worksheets/sheet1.xml", [&](std::string_view chunk) {
    sheet += chunk;
    return util::Ok();
  }));
  std::size_t cells = 0, strings = 0;
  for (std::size_t i = sheet.find("<c "); i != std::string::npos; i = sheet.find("<c ", i + 1)) {
    ++cells;
    std::size_t end = sheet.find('>', i);
    if (sheet.substr(i, end - i).find("t=\"s\"") != std::string::npos) ++strings;
  }
  EXPECT_EQ(cells, 18u);  // 4 labels and 14 non-empty values
  EXPECT_EQ(strings, cells);
}

TEST(ExcelWriterTest, HeadersLabelTheColumnsAndZeroRecordsGiveTheHeaderRowOnly) {
  std::vector<std::string> headers = {"Analyte", "Value"};
  std::string out;
  ASSERT_OK(ExcelWriter().Write(out, {}, {"Test", "Result"}, &headers));
  auto wb = xlsx::Workbook::Open(out);
  ASSERT_OK(wb);
  auto rows = wb->ReadRows(0);
  ASSERT_OK(rows);
  EXPECT_EQ(joinRows(*rows), "Analyte\x1fValue\x1e");
  EXPECT_ERROR(testread::ReadRecords(ExcelReader(), out),
               "excel: sheet \"Sheet1\" has a header but no data rows");
}

TEST(ExcelWriterTest, TextXmlCannotHoldIsEscapedAndBadUtf8Repaired) {
  std::vector<Record> records = {
      recordOf({{"v", "cr\r\nlf"}}),         recordOf({{"v", std::string("nul\0x", 5)}}),
      recordOf({{"v", "bell\a"}}),           recordOf({{"v", "_x0041_ stays"}}),
      recordOf({{"v", "non\xEF\xBF\xBE"}}), recordOf({{"v", "bad \xFF byte"}}),
      recordOf({{"v", "]]> & <"}}),
  };
  std::string out;
  ASSERT_OK(ExcelWriter().Write(out, records, {"v"}, nullptr));
  auto read = testread::ReadRecords(ExcelReader(1), out);
  ASSERT_OK(read);
  EXPECT_EQ(show(*read),
            R"({v="cr\r\nlf"}{v="nul\x00x"}{v="bell\a"}{v="_x0041_ stays"}{v="non\ufffe"})"
            R"({v="bad � byte"}{v="]]> & <"})");
}

TEST(ExcelWriterTest, SameRecordsGiveTheSameBytes) {
  std::string first, second;
  ASSERT_OK(ExcelWriter().Write(first, labRecords(), kColumns, nullptr));
  sleep(1);  // a clock anywhere in the package would show now
  ASSERT_OK(ExcelWriter().Write(second, labRecords(), kColumns, nullptr));
  EXPECT_TRUE(first == second);
}

TEST(ExcelWriterTest, AppendsToWhatTheOutputHolds) {
  std::string out = "kept";
  ASSERT_OK(ExcelWriter().Write(out, labRecords(), kColumns, nullptr));
  EXPECT_EQ(out.substr(0, 6), "keptPK");
}

TEST(ExcelWriterTest, FailureMessagesLeaveTheOutputAlone) {
  std::vector<std::string> one = {"a"};
  std::vector<std::string> long_header = {std::string(32768, 'h')};
  std::vector<std::string> wide(16385, "c");
  std::vector<Record> long_value = {recordOf({{"a", "ok"}}),
                                    recordOf({{"a", std::string(32768, 'x')}})};
  std::vector<Record> long_but_fits = {recordOf({{"a", std::string(32767, 'x')}})};
  struct Case {
    std::string name;
    std::vector<Record> records;
    std::vector<std::string> columns;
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
    EXPECT_EQ(out, "before");
  }
  std::string out;
  ASSERT_OK(ExcelWriter().Write(out, long_but_fits, {"a"}, nullptr));
  auto read = testread::ReadRecords(ExcelReader(1), out);
  ASSERT_OK(read);
  EXPECT_EQ((*read)[0].GetOr("a").size(), 32767u);
}

TEST(ExcelWriterTest, RefusesMoreRecordsThanASheetHasRows) {
  std::vector<Record> records(1048576);  // one more than fits below the header
  std::string out;
  EXPECT_ERROR(ExcelWriter().Write(out, records, {"a"}, nullptr),
               "excel: row 1048576 cell name: row 1048577 is outside the sheet (1 to 1048576)");
  EXPECT_TRUE(out.empty());
}

TEST(ExcelWriterTest, OpenpyxlReadsTheSameTexts) {
  if (!exists("/usr/bin/python3") ||
      run("/usr/bin/python3 -c 'import openpyxl' 2>&1 && echo ok") != "ok\n") {
    GTEST_SKIP() << "python3-openpyxl is not installed";
  }
  std::string out;
  ASSERT_OK(ExcelWriter().Write(out, labRecords(), kColumns, nullptr));
  std::string path = tempFile("openpyxl.xlsx", out);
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
  std::string script_path = tempFile("read.py", script);
  std::string got = run("/usr/bin/python3 " + script_path + " " + path + " 2>&1");

  auto wb = xlsx::Workbook::Open(out);
  ASSERT_OK(wb);
  auto rows = wb->ReadRows(0);
  ASSERT_OK(rows);
  EXPECT_EQ(got, "Sheet1\x1e" + joinRows(*rows));
  EXPECT_NE(got.find("7.10\x1f"), std::string::npos);
  std::remove(path.c_str());
  std::remove(script_path.c_str());
}

TEST(ExcelWriterTest, LibreOfficeOpensTheWorkbook) {
  if (!exists("/usr/bin/soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  std::vector<Record> records = {
      recordOf({{"Test", "Glucose"}, {"Result", "7.10"}}),
      recordOf({{"Test", "Sodium"}, {"Result", "0140"}}),
  };
  std::string out;
  ASSERT_OK(ExcelWriter().Write(out, records, {"Test", "Result"}, nullptr));
  std::string dir = ::testing::TempDir() + "corvane_lo_" + std::to_string(getpid());
  std::string path = tempFile("lo.xlsx", out);
  run("mkdir -p " + dir + " && HOME=" + dir + " timeout 180 soffice --headless --norestore " +
      "-env:UserInstallation=file://" + dir + "/profile --convert-to csv --outdir " + dir + " " +
      path + " >/dev/null 2>&1");
  std::string csv_path = dir + "/" + path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 6) + ".csv";
  std::ifstream in(csv_path);
  std::stringstream csv;
  csv << in.rdbuf();
  EXPECT_EQ(csv.str(), "Test,Result\nGlucose,7.10\nSodium,0140\n");
  run("rm -rf " + dir);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace corvane::format
