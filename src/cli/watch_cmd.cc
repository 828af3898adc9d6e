// The watch loop: scan once, then take what has settled, run it as one pass of the runner (the
// files named, output names as for a run of several files, outputs delivered under a temporary
// name and renamed into place), print the pass's summary line, rewrite the flagged report with
// the counts since start, and wait for the next file to settle, an inotify event, a poll or a
// signal. SIGHUP reopens the run log between passes; SIGTERM or SIGINT lets the pass in work
// finish and ends with status 0. A pass keeps its files' records until it ends, so a continuous
// watch takes a burst of files kPassFiles at a time: what it holds does not grow with the burst.
// A --once pass takes everything ready, as a run does.
//
// Tested by tests/cli/watch_cmd_test.cc and tests/e2e/hotfolder_test.cc.
#include "cli/watch_cmd.h"

#include <limits>

#include "cli/batch_setup.h"
#include "cli/flags.h"
#include "cli/log_file.h"
#include "cli/progress.h"
#include "cli/signals.h"
#include "hotfolder/duration.h"
#include "hotfolder/inbox.h"
#include "hotfolder/name_filter.h"
#include "runlog/writer.h"
#include "runner/claim.h"
#include "runner/fileio.h"
#include "runner/runner.h"
#include "runner/worker_pool.h"

namespace corvane::cli {
namespace {

// Enough to keep the workers busy between passes; the records of a thousand files are a few
// megabytes.
constexpr std::size_t kPassFiles = 1000;

constexpr std::string_view kWatchIntro =
    "corvane watch: take the files of --in as they settle and run each through the spec, as\n"
    "corvane run does, until SIGTERM or SIGINT (files in work finish, then status 0).\n"
    "\n"
    "Usage:\n"
    "  corvane watch --spec <spec.json> --in <dir> --out <dir> --archive <dir> [flags]\n"
    "\n"
    "A file is taken once it has not changed for --min-age. Outputs appear whole (written under\n"
    "a hidden name, then renamed) and are named as for a run of several files. The run log is\n"
    "appended to, never truncated; SIGHUP reopens it. Several watch or run processes, on one\n"
    "host or several sharing the directories, may work on one input directory: each file is\n"
    "handled by one of them. Give each its own --runlog.\n"
    "\n";

}  // namespace

util::Status watchCmd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  FlagSet flags("watch", err);
  flags.SetHelp(out, std::string(kWatchIntro));
  const BatchFlags f = defineBatchFlags(flags);
  std::string* min_age_text = flags.String(
      "min-age", "5s", "take a file only once it has not changed for this long (ms, s, m or h)");
  std::vector<std::string>* includes =
      flags.Strings("include", "take only file names matching this pattern (repeatable)");
  std::vector<std::string>* excludes = flags.Strings(
      "exclude",
      "leave file names matching this pattern (repeatable; default *.part, *.tmp, *.crdownload "
      "and *~)");
  bool* once = flags.Bool("once", "one pass over the files that are ready, then exit");
  std::string* poll_text = flags.String(
      "poll", "", "also rescan the input directory at this interval (for network file systems)");
  if (auto st = flags.Parse(args); !st) {
    if (st.error().message() == "flag: help requested") return util::Ok();
    return st;
  }
  if (auto st = checkRequired(f); !st) return st;
  auto min_age = hotfolder::ParseDuration(*min_age_text);
  if (!min_age) return util::WrapFail(min_age.error(), "watch: --min-age: ");
  std::optional<std::chrono::milliseconds> poll;
  if (!poll_text->empty()) {
    auto every = hotfolder::ParseDuration(*poll_text);
    if (!every) return util::WrapFail(every.error(), "watch: --poll: ");
    if (every->count() > 0) poll = *every;
  }
  auto batch = loadBatch(f);
  if (!batch) return util::Fail(batch.error());

  LogFile runlog_file;
  std::ostream* runlog_stream = &out;
  if (!f.runlog->empty()) {
    if (auto st = runlog_file.Open(*f.runlog, /*append=*/true); !st) return st;
    runlog_stream = &runlog_file.stream();
  }
  runlog::Writer log(*runlog_stream);
  auto run = runner::New(*(*batch)->eng, (*batch)->formats, log);
  if (!run) return util::Fail(run.error());

  if (auto st = runner::CheckInputDirWritable(*f.in); !st) return st;
  auto claims = runner::ClaimDir::Open(*f.in);
  if (!claims) return util::WrapFail(claims.error(), "watch: ");
  hotfolder::InboxOptions inbox_opts;
  inbox_opts.dir = *f.in;
  inbox_opts.clock_file = runner::joinPath(claims->Path(), ".clock");
  inbox_opts.filter = hotfolder::NameFilter(*includes, *excludes);
  inbox_opts.min_age = *min_age;
  inbox_opts.poll = poll;
  inbox_opts.continuous = !*once;
  SignalScope signals(/*hangup=*/true);
  auto inbox = hotfolder::Inbox::Open(std::move(inbox_opts));
  if (!inbox) return util::Fail(inbox.error());
  if (auto st = inbox->Rescan(); !st) return st;

  runner::WorkerPool pool;
  runner::Config cfg = batchConfig(f);
  cfg.Pool = &pool;
  cfg.AlwaysMultiFile = true;
  cfg.DeliverWhole = true;
  cfg.Stop = &signals.Stop();
  const bool terminal = isTerminal(err);
  std::int64_t unrouted_since_start = 0;
  std::int64_t failed_in_once = 0;
  while (!signals.Stop()) {
    auto ready = inbox->TakeReady(*once ? std::numeric_limits<std::size_t>::max() : kPassFiles);
    if (!ready) return util::Fail(ready.error());
    if (!ready->empty() || *once) {
      cfg.Files = std::move(*ready);
      runner::Progress progress;
      cfg.Progress = &progress;
      ProgressLine line(err, progress, terminal);
      auto result = run->Run(cfg);
      line.Finish();
      if (!result) return util::Fail(result.error());
      inbox->Leave(*cfg.Files);
      unrouted_since_start += result->Unrouted;
      failed_in_once += result->Failed();
      err << summaryLine(*result);
      if (terminal) err << failedFilesText(*result, 5);
      err.flush();
      if ((*batch)->recorder != nullptr) {
        if (auto st = writeFlaggedReport(**batch, *f.flagged_report, unrouted_since_start, err);
            !st) {
          return st;
        }
      }
    }
    if (*once) break;
    if (signals.TakeHangup() && !f.runlog->empty()) {
      if (auto st = runlog_file.Reopen(); !st) return st;
    }
    if (auto st = inbox->Wait(signals.WakeFd()); !st) return st;
    signals.Drain();
  }
  if (*once && failed_in_once > 0) {
    return util::Failf("{} file(s) failed; see run-log", failed_in_once);
  }
  return util::Ok();
}

}  // namespace corvane::cli
