// What the run and watch commands share: their common flags, loading the spec into an engine,
// the runner's settings, the summary line and the flagged report.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "cli/flags.h"
#include "engine/engine.h"
#include "format/format.h"
#include "model/spec.h"
#include "runner/runner.h"
#include "transform/lookup.h"
#include "transform/op.h"
#include "util/error.h"

namespace corvane::cli {

// Where the parsed values of the shared flags are kept (owned by the FlagSet).
struct BatchFlags {
  std::string* spec;
  std::string* in;
  std::string* out;
  std::string* archive;
  std::string* error;
  std::string* out_base;
  std::int64_t* workers;
  std::string* runlog;
  std::string* flagged_report;
};

// Defines the flags of the run command, with their help texts, on `flags`.
BatchFlags defineBatchFlags(FlagSet& flags);

// "missing required flags: %v" naming, in order, those of --spec, --in, --out and --archive
// that are empty.
util::Status checkRequired(const BatchFlags& f);

// The spec, the operation registry (with the lookup recorder when a flagged report is asked
// for), the engine and the format registry, which the runner refers to: keep this alive while
// the runner is used.
struct Batch {
  std::unique_ptr<model::Spec> spec;
  std::unique_ptr<transform::UnmatchedRecorder> recorder;
  transform::Registry ops;
  std::unique_ptr<engine::Engine> eng;
  format::Registry formats;
};

// Reads and parses the spec and builds the engine. Errors: "reading spec: %w", and the spec's
// and engine's own, unchanged.
util::Result<std::unique_ptr<Batch>> loadBatch(const BatchFlags& f);

// The runner settings the flags give.
runner::Config batchConfig(const BatchFlags& f);

// "processed %d input file(s): %d output(s) ok, %d failed; %d record(s) unrouted\n".
std::string summaryLine(const runner::Result& result);

// Writes the flagged report of `batch`'s recorder and `unrouted` to `path`, then its line to
// `err`. Error: "writing flagged report: %w".
util::Status writeFlaggedReport(const Batch& batch, const std::string& path, std::int64_t unrouted,
                                std::ostream& err);

}  // namespace corvane::cli
