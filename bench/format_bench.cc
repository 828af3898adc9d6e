// Throughput of the CSV reader and writer over a 100 MB, 1,000,000-row lab export held in
// memory (8 columns, some fields quoted), reported as bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "format/delimited.h"
#include "testing/read_all.h"

namespace corvane::format {
namespace {

constexpr int kRows = 1'000'000;

const std::string& LabExport() {
  static const std::string data = [] {
    const char* tests[] = {"Glucose fasting", "Sodium", "Potassium", "Chloride", "Creatinine",
                           "Haemoglobin A1c", "Cholesterol, total", "TSH"};
    std::string s = "Lab report,,,,,,,\nPrinted: 2024-01-01,,,,,,,\n"
                    "PatientID,Accession,Test,Result,Units,Range,Flag,Comment\n";
    char line[256];
    for (int i = 0; i < kRows - 3; ++i) {
      const char* test = tests[i % 8];
      bool quote = i % 8 == 6;  // the test name holds a comma
      int n = std::snprintf(line, sizeof line,
                            "P%07d,ACC-2024-%07d,%s%s%s,%d.%d,mg/dL,70-99,%s,"
                            "verified by analyser %02d run %05d\n",
                            i % 50000, i, quote ? "\"" : "", test, quote ? "\"" : "", 60 + i % 90,
                            i % 10, i % 7 == 0 ? "H" : "", i % 13, i % 99991);
      s.append(line, n);
    }
    return s;
  }();
  return data;
}

void BM_CSVRead(benchmark::State& state) {
  const std::string& data = LabExport();
  CSVReader reader;
  for (auto _ : state) {
    auto records = corvane::testread::ReadRecords(reader, data);
    if (!records) state.SkipWithError(records.error().message().c_str());
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_CSVRead)->Unit(benchmark::kMillisecond);
// The same after a warm-up: the process has touched the memory before, as a worker has after
// its first file, so the kernel's cost of faulting in fresh pages (large on virtual machines)
// is left out.
BENCHMARK(BM_CSVRead)->Name("BM_CSVRead/warm")->MinWarmUpTime(1.0)->Unit(benchmark::kMillisecond);

// The parser and header detection alone, without building records.
void BM_CSVParse(benchmark::State& state) {
  const std::string& data = LabExport();
  for (auto _ : state) {
    auto rows = ParseDelimited(data, ',');
    if (!rows) state.SkipWithError(rows.error().message().c_str());
    benchmark::DoNotOptimize(headerLineIndex(*rows));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_CSVParse)->Unit(benchmark::kMillisecond);

// Writes into a fresh string each time (`fresh`), or into one whose capacity is kept from the
// last iteration, which leaves out the kernel's cost of handing out new pages.
void csvWrite(benchmark::State& state, bool fresh) {
  auto records = corvane::testread::ReadRecords(CSVReader(), LabExport());
  if (!records) {
    state.SkipWithError(records.error().message().c_str());
    return;
  }
  const std::vector<std::string> columns = {"PatientID", "Accession", "Test", "Result",
                                            "Units",     "Range",     "Flag", "Comment"};
  std::size_t bytes = 0;
  std::string kept;
  for (auto _ : state) {
    std::string fresh_out;
    std::string& out = fresh ? fresh_out : kept;
    out.clear();
    auto st = CSVWriter().Write(out, *records, columns, nullptr);
    if (!st) state.SkipWithError(st.error().message().c_str());
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_CSVWrite(benchmark::State& state) { csvWrite(state, true); }
BENCHMARK(BM_CSVWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CSVWrite)->Name("BM_CSVWrite/warm")->MinWarmUpTime(1.0)->Unit(benchmark::kMillisecond);

void BM_CSVWriteReusedBuffer(benchmark::State& state) { csvWrite(state, false); }
BENCHMARK(BM_CSVWriteReusedBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::format

BENCHMARK_MAIN();
