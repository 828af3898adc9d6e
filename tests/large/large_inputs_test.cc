// Inputs at the sizes labs and hostile senders reach, outside the default test run (ctest label
// large): rows of a million columns, a spec holding a million-entry crosswalk, a PDF whose
// pages together name gigabytes of content, a run over a ten-million-row CSV. Each checks its
// outcome, and the wide rows their memory, in a child process with a capped address space; none
// is timed (bench/ measures).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "format/delimited.h"
#include "format/fixed_width.h"
#include "format/json_format.h"
#include "format/pdf/pdf_lines.h"
#include "format/pdf/pdf_lines_testing.h"
#include "format/xlsx/excel.h"
#include "format/xlsx/package_builder.h"
#include "model/spec.h"
#include "runner/harness.h"
#include "testing/expect.h"
#include "testing/memory_limit.h"
#include "testing/read_all.h"
#include "transform/op.h"

namespace corvane {
namespace {

std::string name(int i) { return "c" + std::to_string(i); }

bool oneRecord(const util::Result<std::vector<model::Record>>& records, std::size_t columns,
               std::string_view last_name, std::string_view last_value) {
  return records && records->size() == 1 && (*records)[0].size() == columns &&
         (*records)[0].GetOr(last_name) == last_value;
}

// Extra memory allowed: 20 times the input, plus room for the test's own copy of it.
std::size_t allowance(std::size_t input_bytes) { return 22 * input_bytes + (64 << 20); }

TEST(LargeInputsTest, MillionColumnRows) {
  if (!testlimits::kMemoryLimitsWork) GTEST_SKIP() << "no memory limits under sanitizers";
  constexpr int kColumns = 1'000'000;
  std::string csv;
  for (int i = 0; i < kColumns; ++i) csv += (i > 0 ? "," : "") + name(i);
  csv += '\n';
  for (int i = 0; i < kColumns; ++i) csv += (i > 0 ? "," : "") + std::to_string(i % 10);
  csv += '\n';
  EXPECT_EQ(testlimits::RunWithinMemory(allowance(csv.size()), [&] {
              return oneRecord(testread::ReadRecords(format::CSVReader(1), csv), kColumns, name(kColumns - 1), "9");
            }),
            "");

  std::string json = "[{";
  for (int i = 0; i < kColumns; ++i) {
    json += (i > 0 ? ",\"" : "\"") + name(i) + "\":" + std::to_string(i % 10);
  }
  json += "}]";
  EXPECT_EQ(testlimits::RunWithinMemory(allowance(json.size()), [&] {
              return oneRecord(testread::ReadRecords(format::JSONReader(), json), kColumns, name(kColumns - 1), "9");
            }),
            "");

  constexpr int kFields = 100'000;
  std::vector<model::FixedWidthField> fields;
  std::string line;
  for (int i = 0; i < kFields; ++i) {
    fields.push_back({name(i), 1});
    line += static_cast<char>('0' + i % 10);
  }
  EXPECT_EQ(testlimits::RunWithinMemory(allowance(line.size()) + (64 << 20), [&] {
              return oneRecord(testread::ReadRecords(format::FixedWidthReader(fields, 0), line + "\n"), kFields,
                               name(kFields - 1), "9");
            }),
            "");
}

TEST(LargeInputsTest, WorkbookOfTheWidestSheetInLittleMemory) {
  if (!testlimits::kMemoryLimitsWork) GTEST_SKIP() << "no memory limits under sanitizers";
  std::string header = "<row r=\"1\">", row = "<row r=\"2\">";
  for (int i = 0; i < 16384; ++i) {
    header += "<c t=\"inlineStr\"><is><t>Name</t></is></c>";
    row += "<c><v>" + std::to_string(i) + "</v></c>";
  }
  format::xlsx::testing::WorkbookParts w;
  w.sheet_data = header + "</row>" + row + "</row>";
  const std::string bytes = format::xlsx::testing::BuildWorkbook(w);
  EXPECT_EQ(testlimits::RunWithinMemory(100 << 20, [&] {
              return oneRecord(testread::ReadRecords(format::ExcelReader(1), bytes), 1, "Name", "16383");
            }),
            "");
}

TEST(LargeInputsTest, SpecWithAMillionEntryCrosswalkLoads) {
  std::string table;
  for (int i = 0; i < 1'000'000; ++i) {
    table += (i > 0 ? ",\"" : "\"") + name(i) + "\":\"Analyte " + std::to_string(i) + "\"";
  }
  const std::string spec =
      R"({"id": "x", "version": "1", "source": {"format": "csv"},
          "mappings": [{"op": "lookup", "source": "code", "config": {"table": {)" +
      table + R"(}}}],
          "outputs": [{"name": "o", "target": {"format": "csv", "columns": [{"name": "code"}]}}]})";
  auto parsed = model::ParseSpec(spec);
  ASSERT_OK(parsed);
  ASSERT_OK(engine::New(*parsed, transform::DefaultRegistry()));
}

// Pages that each stay under the page bound but together pass the document's.
TEST(LargeInputsTest, PdfContentPastTheDocumentBoundFails) {
  const std::string pdf = format::pdf::testing::pdfNamingOneStream(30, 300, 64 << 10);
  EXPECT_ERROR(format::pdf::extractLines(pdf), "pdf: page 28: content exceeds 536870912 bytes");
}

// The input bound refuses no file this machine converts: a 10,000,000-row CSV of some 700 MB,
// with two workers busy, is converted whole.
TEST(LargeInputsTest, TenMillionRowCsvIsWithinTheInputBound) {
  runner::testing::RunDirs dirs;
  runner::testing::Harness h(R"({"id": "x", "version": "1", "source": {"format": "csv"},
      "outputs": [{"name": "o", "target": {"format": "csv",
                   "columns": [{"name": "SampleID"}, {"name": "Test"}, {"name": "Result"}]}}]})");
  constexpr int kRows = 10'000'000;
  {
    std::string csv = "SampleID,Patient,Test,Result,Units,Flag,Collected\n";
    csv.reserve(std::size_t{75} * kRows);
    const char* tests[] = {"Glucose", "Sodium", "Potassium", "Creatinine", "TSH"};
    for (int i = 0; i < kRows; ++i) {
      csv += fmt::format("S{},P{},{},{}.{},mmol/L,{},2024-01-{:02} 08:30\n", 10'000'000 + i,
                         100'000 + i / 7, tests[i % 5], 3 + i % 90, i % 10, i % 13 == 0 ? "H" : "",
                         10 + i % 20);
    }
    runner::testing::writeAll(dirs.in() / "results.csv", csv);
  }
  runner::testing::writeAll(dirs.in() / "small.csv", "SampleID,Test,Result\nS1,TSH,2.1\n");
  runner::Config cfg = dirs.config();
  cfg.Workers = 2;
  auto res = h.runner->Run(cfg);
  ASSERT_OK(res);
  ASSERT_EQ(res->Records.size(), 2u);
  for (const runlog::Record& rec : res->Records) EXPECT_EQ(rec.Error, "") << rec.InputFile;
  EXPECT_EQ(res->Records[0].RowsIn, kRows);
}

}  // namespace
}  // namespace corvane
