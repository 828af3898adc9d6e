// Excel reading and writing speed. Without arguments: Google Benchmark over workbooks built in
// memory (ExcelReader::Read of a 100,000-row sheet, ExcelWriter::Write of 100,000 records).
// With arguments it converts files, the way bench/excel_bench.sh times it beside other tools:
//   excel_convert read  <in.xlsx> <out.csv>   first sheet to CSV
//   excel_convert write <in.csv> <out.xlsx>   CSV to a one-sheet workbook
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "format/delimited.h"
#include "format/xlsx/excel.h"
#include "testing/read_all.h"

namespace corvane::format {
namespace {

constexpr int kRows = 100000;
// These names must match the fields labRecords sets, because both workbook benchmarks pass this
// list to the writer as its columns.
const std::vector<std::string> kColumns = {"SampleID", "Patient",  "Test",    "Result",
                                           "Units",    "RefLow",   "RefHigh", "Flag",
                                           "Collected", "Comment"};

// Derives every value from the row index alone, with no randomness, so both benchmarks and
// repeated runs work on the same data.
std::vector<Record> labRecords(int n) {
  static const char* tests[] = {"Glucose", "Sodium", "Potassium", "Creatinine", "HbA1c",
                                "ALT",     "AST",    "TSH",       "Ferritin",   "CRP"};
  static const char* units[] = {"mmol/L", "mmol/L", "mmol/L", "umol/L", "%",
                                "U/L",    "U/L",    "mU/L",   "ug/L",   "mg/L"};
  std::vector<Record> records;
  records.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // One index picks both the test and its unit, so the two arrays must stay ten entries long and
    // in the same order. It also keeps RefLow (1 to 10) below RefHigh (20 to 110) in each row.
    int t = i % 10;
    Record r;
    r.Set("SampleID", "S" + std::to_string(1000000 + i));
    // Integer division gives seven rows in a row the same patient: rows 0 to 6 are P10000, row 7
    // starts P10001.
    r.Set("Patient", "P" + std::to_string(10000 + i / 7));
    r.Set("Test", tests[t]);
    // The remainder is taken before the division, so the values run from 3.0 to 52.9. Row 1 gives
    // 37 / 10.0 + 3 = 6.7, which to_string spells 6.700000 and substr cuts to 6.700; row 10 gives
    // 40.00.
    r.Set("Result", std::to_string(3 + (i * 37) % 500 / 10.0).substr(0, 5));
    r.Set("Units", units[t]);
    r.Set("RefLow", std::to_string(t + 1));
    r.Set("RefHigh", std::to_string(t * 10 + 20));
    r.Set("Flag", i % 13 == 0 ? "H" : "");
    // The day stays between 10 and 29, so it has two digits without padding and exists in January.
    r.Set("Collected", "2024-01-" + std::to_string(10 + i % 20) + " 08:30");
    r.Set("Comment", i % 50 == 0 ? "haemolysed sample, repeat requested" : "");
    records.push_back(std::move(r));
  }
  return records;
}

void BM_ExcelWrite(benchmark::State& state) {
  // Built before the loop, so only the writing is timed. The output string is new in each pass, so
  // its growth counts towards the time.
  std::vector<Record> records = labRecords(kRows);
  for (auto _ : state) {
    std::string out;
    auto st = ExcelWriter().Write(out, records, kColumns, nullptr);
    if (!st) state.SkipWithError(st.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ExcelWrite)->Unit(benchmark::kMillisecond);

void BM_ExcelRead(benchmark::State& state) {
  std::string workbook;
  // The input comes from our own writer, so a change in what ExcelWriter produces can also move
  // the read figures. The source records are a temporary and are gone before the timed loop
  // starts.
  auto st = ExcelWriter().Write(workbook, labRecords(kRows), kColumns, nullptr);
  if (!st) state.SkipWithError(st.error().message().c_str());
  for (auto _ : state) {
    auto records = corvane::testread::ReadRecords(ExcelReader(), workbook);
    if (!records) state.SkipWithError(records.error().message().c_str());
    // The records are destroyed at the end of each pass, so freeing them is part of the measured
    // time.
    benchmark::DoNotOptimize(records);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ExcelRead)->Unit(benchmark::kMillisecond);

// The whole file in one buffer of its size, as the runner reads its inputs.
bool readFile(const char* path, std::string& out) {
  // Opening at the end makes tellg return the file size, which sizes the buffer once; the seek
  // back to 0 must come before the read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  out.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  // A read that ends short of the expected size sets the fail state, so a partly read file is
  // reported as false. An empty file asks for zero bytes and succeeds.
  return static_cast<bool>(in);
}

bool writeFile(const char* path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Reads the whole input into records, writes them to a string in the other format and only then
// opens the output, so a failed read or conversion leaves an existing output file untouched. The
// return value is the exit code of the process.
int convert(const std::string& mode, const char* in_path, const char* out_path) {
  std::string input;
  if (!readFile(in_path, input)) {
    std::cerr << "excel_convert: cannot read " << in_path << "\n";
    return 1;
  }
  // Any mode but "read" means CSV to workbook; main lets only the two known words through.
  const bool to_csv = mode == "read";
  auto records = to_csv ? corvane::testread::ReadRecords(ExcelReader(), input)
                        : corvane::testread::ReadRecords(CSVReader(), input);
  if (!records) {
    std::cerr << "excel_convert: " << records.error().message() << "\n";
    return 1;
  }
  std::vector<std::string> columns;
  // The first record decides the columns and their order; a field that first appears in a later
  // record is not in the list. Without records the list stays empty.
  if (!records->empty()) columns = records->front().Columns();
  std::string out;
  auto st = to_csv ? CSVWriter().Write(out, *records, columns, nullptr)
                   : ExcelWriter().Write(out, *records, columns, nullptr);
  if (!st) {
    std::cerr << "excel_convert: " << st.error().message() << "\n";
    return 1;
  }
  if (!writeFile(out_path, out)) {
    std::cerr << "excel_convert: cannot write " << out_path << "\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace corvane::format

int main(int argc, char** argv) {
  // Conversion needs exactly a mode and two paths; any other argument list goes to Google
  // Benchmark.
  if (argc == 4 && (std::string(argv[1]) == "read" || std::string(argv[1]) == "write")) {
    return corvane::format::convert(argv[1], argv[2], argv[3]);
  }
  // Initialize removes the flags it knows from argv, so whatever is left over is a mistake and
  // ends the program with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
