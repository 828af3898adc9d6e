// PDF reading speed. Without arguments: Google Benchmark over the reader's fixtures (text-line
// extraction alone, a named template, the generic detector). With --read-dir DIR [--workers N]:
// reads every file of DIR with one shared reader on N threads (default 4), as a run's workers
// would, and prints the file, record and failure counts; bench/pdf_read_bench.sh times that mode
// against other extractors.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "format/pdf/pdf_lines.h"
#include "format/pdf/pdf_reader.h"
#include "testing/read_all.h"

namespace {

using corvane::format::PDFReader;

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string fixture(const char* name) {
  return readFile(std::filesystem::path(CORVANE_TEST_DATA) / "pdf" / name);
}

// As in the benchmarks below, the fixture is loaded before the loop, so disk access is not timed.
void BM_ExtractLines(benchmark::State& state) {
  const std::string pdf = fixture("omega_report.pdf");
  for (auto _ : state) benchmark::DoNotOptimize(corvane::format::pdf::extractLines(pdf));
}
BENCHMARK(BM_ExtractLines);

void BM_ReadOmega(benchmark::State& state) {
  const PDFReader reader("omega");
  const std::string pdf = fixture("omega_report.pdf");
  for (auto _ : state) benchmark::DoNotOptimize(corvane::testread::ReadRecords(reader, pdf));
}
BENCHMARK(BM_ReadOmega);

void BM_ReadToxLcmsTwoPages(benchmark::State& state) {
  const PDFReader reader("tox-lcms");
  const std::string pdf = fixture("tox_lcms_report.pdf");
  for (auto _ : state) benchmark::DoNotOptimize(corvane::testread::ReadRecords(reader, pdf));
}
BENCHMARK(BM_ReadToxLcmsTwoPages);

void BM_ReadGeneric(benchmark::State& state) {
  const PDFReader reader("auto");
  const std::string pdf = fixture("generic_report.pdf");
  for (auto _ : state) benchmark::DoNotOptimize(corvane::testread::ReadRecords(reader, pdf));
}
BENCHMARK(BM_ReadGeneric);

// Lists the files first, then lets the workers draw from that fixed list. Only regular files
// directly in the directory count; subdirectories are not entered.
int readDir(const char* dir, int workers) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  const PDFReader reader("omega");
  // The next counter hands out the work: each fetch-and-increment gives an index to one thread
  // only, so no file is read twice and no lock is needed. With 3 files and 2 workers, indexes 0 to
  // 2 are read, and drawing 3 and 4 ends the two threads.
  std::atomic<std::size_t> next{0}, records{0}, failed{0};
  std::vector<std::thread> pool;
  for (int w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < files.size(); i = next++) {
        // File reading happens inside the worker, so a timing of this mode includes disk access as
        // well as PDF parsing.
        auto result = corvane::testread::ReadRecords(reader, readFile(files[i]));
        if (result) {
          records += result->size();
        } else {
          ++failed;
        }
      }
    });
  }
  // The threads hold references to the locals above, so they must be joined before this function
  // returns; joining also makes the counts final before they are printed.
  for (auto& t : pool) t.join();
  std::printf("%zu files, %zu records, %zu failed\n", files.size(), records.load(), failed.load());
  // A single failed file makes the exit code 1.
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--read-dir") == 0) {
    int workers = 4;
    // atoi gives 0 for text that is not a number, and the lower bound turns that and negative
    // counts into one worker. With no workers, nothing would be read and the run would still
    // report no failures.
    if (argc >= 5 && std::strcmp(argv[3], "--workers") == 0) workers = std::max(1, std::atoi(argv[4]));
    return readDir(argv[2], workers);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
