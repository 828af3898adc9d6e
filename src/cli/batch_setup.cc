// Set-up shared by the run and watch commands, in the order the run command fixes: flags, the
// required ones, the spec file, its parsing, the operation registry, the engine.
//
// Tested by tests/cli/run_cmd_test.cc and tests/cli/watch_cmd_test.cc.
#include "cli/batch_setup.h"

#include <set>
#include <string_view>

#include "cli/run_cmd.h"
#include "cli/spec_files.h"
#include "runner/fileio.h"
#include "util/quote.h"

namespace corvane::cli {

// Turns command-line flags into everything a batch needs to run, and puts the outcome into words
// afterwards. The flag definitions return pointers into the FlagSet, so they hold the user's
// values only once it has parsed, and it must outlive every later step that follows them. The
// check for required flags belongs before loading, which opens the spec path without testing it
// for emptiness. Loading yields one Batch, whose recorder collects for the flagged report at the
// end.
BatchFlags defineBatchFlags(FlagSet& flags) {
  BatchFlags f{};
  f.spec = flags.String("spec", "", "path to transform spec JSON");
  f.in = flags.String("in", "", "input directory");
  f.out = flags.String("out", "", "output directory");
  f.archive = flags.String("archive", "", "archive directory");
  f.error = flags.String(
      "error", "",
      "error/dead-letter directory for failed originals (optional; if unset, failed files "
      "remain in --in)");
  f.out_base = flags.String(
      "out-base", "",
      "optional lab-chosen base name used AS the output filename, collision-safe: "
      "<base>.<ext> when unambiguous, +inputBase for multi-file, +outputName for multi-output, "
      "never equal to the input (sanitized; empty = <inputBase>-<outputName>.<ext>)");
  f.workers = flags.Int64("workers", 4, "worker-pool size");
  f.runlog = flags.String("runlog", "", "run-log JSONL path (default stdout)");
  f.flagged_report = flags.String(
      "flagged-report", "",
      "write a first-class flagged report (unmapped crosswalk names + unrouted record count) to "
      "this CSV");
  return f;
}

// Gathers every missing name instead of stopping at the first, so one attempt shows them all: with
// only --spec and --out given, the error lists --in and --archive. The order is that of the array.
util::Status checkRequired(const BatchFlags& f) {
  std::vector<std::string> missing;
  const std::pair<const char*, const std::string*> required[] = {
      {"--spec", f.spec}, {"--in", f.in}, {"--out", f.out}, {"--archive", f.archive}};
  for (const auto& [name, value] : required) {
    if (value->empty()) missing.emplace_back(name);
  }
  if (!missing.empty()) return util::Failf("missing required flags: {}", util::ListText(missing));
  return util::Ok();
}

util::Result<std::unique_ptr<Batch>> loadBatch(const BatchFlags& f) {
  auto spec_bytes = runner::readFile(*f.spec);
  if (!spec_bytes) return util::WrapFail(spec_bytes.error(), "reading spec: ");
  auto spec = model::ParseSpec(*spec_bytes);
  if (!spec) return util::Fail(spec.error());
  if (auto st = ReadSpecFiles(*spec, *f.spec); !st) return util::Fail(st.error());

  auto batch = std::make_unique<Batch>();
  // The spec moves to its own heap allocation before the engine is built from it, so its address
  // stays the same when the Batch is handed back.
  batch->spec = std::make_unique<model::Spec>(std::move(*spec));
  if (f.flagged_report->empty()) {
    batch->ops = transform::DefaultRegistry();
  } else {
    // The registry gets a bare pointer, so the recorder must exist first and is owned by the
    // Batch. Without --flagged-report it stays null.
    batch->recorder = transform::NewUnmatchedRecorder();
    batch->ops = transform::DefaultRegistryWithLookupRecorder(batch->recorder.get());
  }
  auto eng = engine::New(*batch->spec, batch->ops);
  if (!eng) return util::Fail(eng.error());
  batch->eng = std::make_unique<engine::Engine>(std::move(*eng));
  batch->formats = format::DefaultRegistry();
  return batch;
}

runner::Config batchConfig(const BatchFlags& f) {
  runner::Config cfg;
  cfg.InputDir = *f.in;
  cfg.OutputDir = *f.out;
  cfg.ArchiveDir = *f.archive;
  cfg.ErrorDir = *f.error;
  cfg.OutputBaseName = *f.out_base;
  cfg.Workers = *f.workers;
  return cfg;
}

std::string summaryLine(const runner::Result& result) {
  // A set, because an input that gave several outputs has several records: three records from two
  // inputs, one of them failed, read as 2 inputs, 2 ok, 1 failed.
  std::set<std::string_view> inputs;
  for (const runlog::Record& rec : result.Records) inputs.insert(rec.InputFile);
  const std::int64_t failed = result.Failed();
  const std::int64_t ok = static_cast<std::int64_t>(result.Records.size()) - failed;
  return fmt::format(
      "processed {} input file(s): {} output(s) ok, {} failed; {} record(s) unrouted\n",
      inputs.size(), ok, failed, result.Unrouted);
}

// Dereferences the recorder, so call it only for a batch loaded with --flagged-report set.
util::Status writeFlaggedReport(const Batch& batch, const std::string& path, std::int64_t unrouted,
                                std::ostream& err) {
  const std::string report = FlaggedReportCSV(*batch.recorder, unrouted);
  if (auto st = runner::writeFile(path, report); !st) {
    return util::WrapFail(st.error(), "writing flagged report: ");
  }
  err << fmt::format("flagged report: {} unmapped name(s), {} unrouted record(s) -> {}\n",
                     batch.recorder->Keys().size(), unrouted, path);
  return util::Ok();
}

}  // namespace corvane::cli
