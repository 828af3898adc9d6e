// ProcessAll over 200,000 generated lab rows through a spec with rename, regex_replace,
// date_reformat and a 50-entry lookup at top level, and two filtered outputs, one sorted.
// Reports source rows per second of CPU time (the "rows/s" counter; single thread).
//
// The input is handed over by move, as the per-file pipeline does with what its reader
// returned; a fresh copy is made for each iteration outside the timed region.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "model/record.h"
#include "model/spec.h"
#include "transform/op.h"

namespace corvane {
namespace {

constexpr int kRows = 200000;
constexpr int kCodes = 60;  // 50 with a crosswalk entry, 10 passed through unchanged

std::string benchSpec() {
  std::string table;
  for (int i = 0; i < 50; ++i) {
    table += fmt::format("{}\"T{:02}\":\"Analyte {}\"", i == 0 ? "" : ",", i, i);
  }
  return fmt::format(R"json({{
    "id": "bench", "version": "1",
    "source": {{"format": "csv"}},
    "mappings": [
      {{"op": "rename", "source": "TestCode", "target": "Code"}},
      {{"op": "regex_replace", "source": "Result", "target": "Value",
        "config": {{"pattern": "^0+(\\d)", "replacement": "$1"}}}},
      {{"op": "date_reformat", "source": "Collected", "target": "Date",
        "config": {{"input_layout": "01/02/2006", "output_layout": "2006-01-02"}}}},
      {{"op": "lookup", "source": "TestCode", "target": "Test",
        "config": {{"table": {{{}}}}}}}
    ],
    "outputs": [
      {{"name": "chemistry", "filter": {{"field": "Panel", "op": "eq", "value": "CHEM"}},
        "sort": {{"by": "Test", "order": ["Analyte 7", "Analyte 3"]}},
        "target": {{"format": "csv", "columns": [{{"name": "Patient"}}, {{"name": "Test"}},
                   {{"name": "Value"}}, {{"name": "Date"}}]}}}},
      {{"name": "flagged", "filter": {{"field": "Flag", "op": "in", "values": ["H", "L"]}},
        "target": {{"format": "csv", "columns": [{{"name": "Patient"}}, {{"name": "Code"}},
                   {{"name": "Value"}}, {{"name": "Flag"}}]}}}}
    ]
  }})json",
                     table);
}

std::vector<model::Record> benchRows() {
  static const char* const kFlags[] = {"", "H", "", "L", ""};
  std::vector<model::Record> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    model::Record r;
    r.Set("Patient", fmt::format("P{:06}", i / 20));
    r.Set("TestCode", fmt::format("T{:02}", i % kCodes));
    r.Set("Result", fmt::format("{:03}.{}", i % 400, i % 10));
    r.Set("Units", "mg/dL");
    r.Set("Collected", fmt::format("{:02}/{:02}/2024", 1 + i % 12, 1 + i % 28));
    r.Set("Panel", i % 3 == 0 ? "HEME" : "CHEM");
    r.Set("Flag", kFlags[i % 5]);
    rows.push_back(std::move(r));
  }
  return rows;
}

void BM_ProcessAll(benchmark::State& state) {
  auto spec = model::ParseSpec(benchSpec());
  if (!spec) {
    state.SkipWithError(spec.error().message().c_str());
    return;
  }
  transform::Registry ops = transform::DefaultRegistry();
  auto engine = engine::New(*spec, ops);
  if (!engine) {
    state.SkipWithError(engine.error().message().c_str());
    return;
  }
  const std::vector<model::Record> rows = benchRows();
  std::size_t routed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<model::Record> input = rows;
    state.ResumeTiming();
    auto result = engine->ProcessAll(std::move(input));
    if (!result) {
      state.SkipWithError(result.error().message().c_str());
      return;
    }
    routed = 0;
    for (const auto& [name, recs] : result->outputs) routed += recs.size();
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    result->outputs.clear();  // freeing the output is the caller's work, not the engine's
    result->unrouted.clear();
    state.ResumeTiming();
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["output_records"] = static_cast<double>(routed);
}
BENCHMARK(BM_ProcessAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
