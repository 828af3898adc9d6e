// Speed of the branded PDF report writer: a 1,000-row, 6-column report with a letterhead, a
// preamble and a footer (36 pages). The "pages/s" counter is the figure to watch; it is taken
// against CPU time, which a busy machine disturbs less than wall-clock time.
//
// `pdf_bench --reports=N [--fit] DIR` writes N such reports into DIR instead of benchmarking
// (with --fit in the fitted layout, columns sized by their content); the comparison script
// bench/pdf_vs_reportlab.sh times that against reportlab writing the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "format/pdf/pdf_writer.h"

namespace {

using corvane::format::Record;

const std::vector<std::string> kColumns = {"sample", "test", "result", "units", "flag", "comment"};
const std::vector<std::string> kHeaders = {"Sample", "Test", "Result", "Units", "Flag",
                                           "Comment"};

// The same rows as reportRecords in bench/pdf_vs_reportlab.py.
std::vector<Record> reportRecords(int rows) {
  static const char* const kTests[] = {"Sodium", "Potassium", "Chloride", "Glucose",
                                       "Creatinine", "Urea nitrogen", "Hemoglobin",
                                       "Alanine aminotransferase"};
  static const char* const kUnits[] = {"mmol/L", "mmol/L", "mmol/L", "mg/dL",
                                       "mg/dL", "mg/dL", "g/dL", "U/L"};
  std::vector<Record> out;
  out.reserve(rows);
  for (int i = 0; i < rows; ++i) {
    Record r;
    char sample[16];
    std::snprintf(sample, sizeof sample, "S%06d", 100000 + i);
    r.Set("sample", sample);
    r.Set("test", kTests[i % 8]);
    r.Set("result", std::to_string(i % 250) + "." + std::to_string(i % 10));
    r.Set("units", kUnits[i % 8]);
    r.Set("flag", i % 9 == 0 ? "H" : (i % 13 == 0 ? "L" : ""));
    r.Set("comment", i % 10 == 0 ? "hemolysed sample, result may be falsely elevated" : "");
    out.push_back(std::move(r));
  }
  return out;
}

struct Report {
  std::vector<Record> records = reportRecords(1000);
  std::vector<corvane::model::PreambleElement> preamble = {
      {"lines", {"Riverside Clinical Laboratory", "Printed {timestamp}"}, 0, 0}};
  corvane::model::Footer footer{"marker", {}, corvane::model::FooterMarker{"Total: {count}", true}};
  std::tm now{};
  corvane::format::PdfOptions options;

  bool Write(std::string& out) const {
    auto st = corvane::format::WritePDF(out, records, kColumns, &kHeaders, nullptr, preamble,
                                        &footer, {}, now, options);
    if (!st) std::fprintf(stderr, "pdf_bench: %s\n", st.error().message().c_str());
    return st.has_value();
  }
};

int countPages(std::string_view pdf) {
  int pages = 0;
  for (std::size_t at = pdf.find("/Type /Page"); at != std::string_view::npos;
       at = pdf.find("/Type /Page", at + 1)) {
    if (pdf.substr(at, 12) != "/Type /Pages") ++pages;
  }
  return pages;
}

void BM_WritePdfReport(benchmark::State& state) {
  static const Report report;
  int pages = 0;
  for (auto _ : state) {
    std::string out;
    if (!report.Write(out)) {
      state.SkipWithError("WritePDF failed");
      return;
    }
    if (pages == 0) pages = countPages(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pages"] = pages;
  state.counters["pages/s"] =
      benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WritePdfReport)->Unit(benchmark::kMillisecond);

void BM_WritePdfReportFitted(benchmark::State& state) {
  static const Report report = [] {
    Report r;
    r.options.fit = true;
    return r;
  }();
  for (auto _ : state) {
    std::string out;
    if (!report.Write(out)) {
      state.SkipWithError("WritePDF failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_WritePdfReportFitted)->Unit(benchmark::kMillisecond);

int writeReports(int count, bool fit, const std::string& dir) {
  Report report;
  report.options.fit = fit;
  for (int i = 0; i < count; ++i) {
    std::string out;
    if (!report.Write(out)) return 1;
    std::ofstream(dir + "/report-" + std::to_string(i + 1) + ".pdf", std::ios::binary) << out;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || (argc == 4 && std::string_view(argv[2]) == "--fit")) &&
      std::string_view(argv[1]).rfind("--reports=", 0) == 0) {
    return writeReports(std::atoi(argv[1] + 10), argc == 4, argv[argc - 1]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
