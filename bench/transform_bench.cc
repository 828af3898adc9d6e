// Per-row cost of the field operations the engine runs most: rename, regex_replace,
// date_reformat and lookup through a 50-entry crosswalk, each as a bound step over a fixed set
// of generated rows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "transform/op.h"

namespace corvane::transform {
namespace {

// The row count must remain 1024, a power of two, because runStep wraps its index with the mask
// 1023.
std::vector<model::Record> makeRows() {
  std::vector<model::Record> rows;
  for (int i = 0; i < 1024; ++i) {
    model::Record r;
    r.Set("PatientID", "P" + std::to_string(100000 + i));
    r.Set("TestCode", "T" + std::to_string(i % 60));  // 50 of 60 codes have an entry
    r.Set("Result", std::to_string(i % 17) + "." + std::to_string(i % 10));
    r.Set("Units", "mmol/L");
    // Days stop at 28, so each date exists in its month; years run from 2000 to 2029.
    r.Set("Collected", fmt::format("{:02}/{:02}/20{:02}", 1 + i % 12, 1 + i % 28, i % 30));
    r.Set("Accession", fmt::format("00{}-{}", i % 9, i));
    rows.push_back(std::move(r));
  }
  return rows;
}

// Binds the step once before the loop, so the timing covers Apply and not the setup from the
// config. The mapping is a temporary of the caller that lives until this function returns, so it
// outlasts the step.
void runStep(benchmark::State& state, const model::Mapping& m) {
  static const Registry registry = DefaultRegistry();
  const std::vector<model::Record> rows = makeRows();
  auto step = registry.Get(m.op).value()->Bind(m);
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index: pass 1024 takes row 0 again.
    auto out = step->Apply(rows[i++ & 1023], m);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}

model::Mapping mapping(std::string op, std::string source, std::string target, std::string config) {
  model::Mapping m;
  m.op = std::move(op);
  m.source = std::move(source);
  m.target = std::move(target);
  m.config = std::move(config);
  return m;
}

void BM_Rename(benchmark::State& state) {
  runStep(state, mapping("rename", "Result", "Value", ""));
}
BENCHMARK(BM_Rename);

void BM_RegexReplace(benchmark::State& state) {
  // The raw string needs its own delimiter j, because the pattern holds a closing parenthesis
  // followed by a quote, which would end a plain raw string. On 003-3 the pattern matches 003 and
  // leaves 3-3; on 000-9 it backs off one zero for the group and leaves 0-9.
  runStep(state, mapping("regex_replace", "Accession", "", R"j({"pattern":"^0+(\\d)","replacement":"$1"})j"));
}
BENCHMARK(BM_RegexReplace);

void BM_DateReformat(benchmark::State& state) {
  runStep(state, mapping("date_reformat", "Collected", "",
                         R"({"input_layout":"01/02/2006","output_layout":"2006-01-02"})"));
}
BENCHMARK(BM_DateReformat);

// The table covers T0 to T49 while the rows go up to T59, so misses are timed too: 170 of the 1024
// rows find no entry.
void BM_Lookup50(benchmark::State& state) {
  std::string table;
  for (int i = 0; i < 50; ++i) {
    table += fmt::format("{}\"T{}\":\"Test number {}\"", i ? "," : "", i, i);
  }
  runStep(state, mapping("lookup", "TestCode", "TestName", "{\"table\":{" + table + "}}"));
}
BENCHMARK(BM_Lookup50);

}  // namespace
}  // namespace corvane::transform

BENCHMARK_MAIN();
