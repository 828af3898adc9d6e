// Test harness for the runner: a temporary directory tree, a spec built into an engine, a
// run-log writer over a string stream and a clock that ticks one second per reading.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "format/format.h"
#include "model/spec.h"
#include "runlog/writer.h"
#include "runner/runner.h"
#include "transform/op.h"
#include "testing/files.h"
#include "testing/temp_tree.h"

namespace corvane::runner::testing {

namespace fs = std::filesystem;

// 2024-05-01T12:00:00+02:00 plus one second per call.
class TickingClock final : public Clock {
 public:
  runlog::Time Now() const override {
    using namespace std::chrono;
    const auto base = sys_days(2024y / May / 1) + hours(10);
    return runlog::Time{system_clock::time_point(base + seconds(ticks_++)), 7200};
  }

 private:
  mutable std::atomic<int> ticks_{0};
};

using corvane::testfiles::readAll;
using corvane::testfiles::writeAll;

// The names in `dir`, sorted; empty when it does not exist.
inline std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// A fresh directory tree under the test temp dir: in/ (created), out/, archive/, error/.
class RunDirs {
 public:
  fs::path root() const { return tree_.root(); }
  fs::path in() const { return root() / "in"; }
  fs::path out() const { return root() / "out"; }
  fs::path archive() const { return root() / "archive"; }
  fs::path error() const { return root() / "error"; }

  Config config(bool with_error_dir = true) const {
    Config cfg;
    cfg.InputDir = in();
    cfg.OutputDir = out();
    cfg.ArchiveDir = archive();
    if (with_error_dir) cfg.ErrorDir = error();
    return cfg;
  }

 private:
  testfiles::TempTree tree_{"runner-"};
};

// Everything a Runner needs, built from spec text. `formats` defaults to the built-in registry.
struct Harness {
  explicit Harness(const std::string& spec_json,
                   format::Registry registry = format::DefaultRegistry())
      : formats(std::move(registry)) {
    auto parsed = model::ParseSpec(spec_json);
    if (!parsed) {
      ADD_FAILURE() << "spec: " << parsed.error().message();
      return;
    }
    spec = std::make_unique<model::Spec>(std::move(*parsed));
    auto built = engine::New(*spec, ops);
    if (!built) {
      ADD_FAILURE() << "engine: " << built.error().message();
      return;
    }
    eng = std::make_unique<engine::Engine>(std::move(*built));
    auto r = New(*eng, formats, log);
    if (!r) {
      ADD_FAILURE() << "runner: " << r.error().message();
      return;
    }
    runner = std::make_unique<Runner>(std::move(*r));
    runner->SetClockForTest(std::make_shared<TickingClock>());
  }

  // The run-log lines written so far.
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    std::istringstream in(log_text.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  transform::Registry ops = transform::DefaultRegistry();
  format::Registry formats;
  std::ostringstream log_text;
  runlog::Writer log{log_text};
  std::unique_ptr<model::Spec> spec;
  std::unique_ptr<engine::Engine> eng;
  std::unique_ptr<Runner> runner;
};

// A spec reading CSV with the columns id,name,flag and writing two CSV outputs: "all" (every
// row) and "flagged" (rows whose flag is H).
inline const char* kTwoOutputSpec = R"({
  "id": "lab-a", "version": "3",
  "source": {"format": "csv"},
  "outputs": [
    {"name": "all", "target": {"format": "csv",
      "columns": [{"name": "id"}, {"name": "name", "header": "Patient"}]}},
    {"name": "flagged", "filter": {"field": "flag", "op": "eq", "value": "H"},
      "target": {"format": "csv", "columns": [{"name": "id"}, {"name": "flag"}]}}
  ]
})";

}  // namespace corvane::runner::testing
