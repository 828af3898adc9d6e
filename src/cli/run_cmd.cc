// The run command. Set-up happens on the calling thread in a fixed order, each step's failure
// ending the command with its own context; once the batch has run, the summary and the flagged
// report are written whether or not files failed, and the failed-files error comes last. The
// first SIGTERM or SIGINT stops the handing out of files; the run then ends as usual, but with
// "interrupted by ..." as its error.
//
// Tested by tests/cli/run_cmd_test.cc and tests/e2e/run_test.cc.
#include "cli/run_cmd.h"

#include "cli/batch_setup.h"
#include "cli/flags.h"
#include "cli/log_file.h"
#include "cli/progress.h"
#include "cli/signals.h"
#include "runlog/writer.h"
#include "runner/runner.h"
#include "transform/lookup.h"
#include "util/quote.h"

namespace corvane::cli {

std::string csvField(std::string_view s) {
  if (s.find_first_of(",\"\n") == std::string_view::npos) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string FlaggedReportCSV(const transform::UnmatchedRecorder& rec, std::int64_t unrouted) {
  std::string out = "category,value,count,reason\n";
  for (const std::string& name : rec.Keys()) {
    out += fmt::format("unmapped_name,{},{},{}\n", csvField(name), rec.Count(name),
                       csvField(rec.Reason(name)));
  }
  if (unrouted > 0) out += fmt::format("unrouted_record,,{},matched no output filter\n", unrouted);
  return out;
}

util::Status runCmd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  FlagSet flags("run", err);
  const BatchFlags f = defineBatchFlags(flags);
  if (auto st = flags.Parse(args); !st) return st;
  if (auto st = checkRequired(f); !st) return st;
  auto batch = loadBatch(f);
  if (!batch) return util::Fail(batch.error());

  LogFile runlog_file;
  std::ostream* runlog_stream = &out;
  if (!f.runlog->empty()) {
    if (auto st = runlog_file.Open(*f.runlog, /*append=*/false); !st) return st;
    runlog_stream = &runlog_file.stream();
  }
  runlog::Writer log(*runlog_stream);

  auto run = runner::New(*(*batch)->eng, (*batch)->formats, log);
  if (!run) return util::Fail(run.error());
  runner::Config cfg = batchConfig(f);
  // A service manager's SIGTERM or a Ctrl-C lets the files in work finish.
  SignalScope signals(/*hangup=*/false);
  cfg.Stop = &signals.Stop();
  runner::Progress progress;
  cfg.Progress = &progress;
  const bool terminal = isTerminal(err);
  ProgressLine line(err, progress, terminal);
  auto result = run->Run(cfg);
  line.Finish();
  if (!result) return util::Fail(result.error());

  err << summaryLine(*result);
  if (terminal) err << failedFilesText(*result, 5);
  if ((*batch)->recorder != nullptr) {
    if (auto st = writeFlaggedReport(**batch, *f.flagged_report, result->Unrouted, err); !st) {
      return st;
    }
  }
  if (signals.Stop()) {
    return util::Failf("interrupted by {}: {} file(s) left in the input directory",
                       signals.StopSignalName(), result->NotStarted);
  }
  if (const std::int64_t failed = result->Failed(); failed > 0) {
    return util::Failf("{} file(s) failed; see run-log", failed);
  }
  return util::Ok();
}

}  // namespace corvane::cli
