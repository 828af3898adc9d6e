// The run command. Set-up happens on the calling thread in a fixed order, each step's failure
// ending the command with its own context; once the batch has run, the summary and the flagged
// report are written whether or not files failed, and the failed-files error comes last.
//
// Tested by tests/cli/run_cmd_test.cc and tests/e2e/run_test.cc.
#include "cli/run_cmd.h"

#include <fcntl.h>

#include <cerrno>
#include <ext/stdio_filebuf.h>
#include <memory>
#include <set>

#include "cli/flags.h"
#include "engine/engine.h"
#include "format/format.h"
#include "model/spec.h"
#include "runlog/writer.h"
#include "runner/fileio.h"
#include "runner/runner.h"
#include "transform/lookup.h"
#include "transform/op.h"
#include "util/posix_error.h"
#include "util/quote.h"

namespace corvane::cli {
namespace {

// A run-log file opened for writing: created (0666 reduced by the umask) or truncated. Closed
// when the object goes away.
class RunLogFile {
 public:
  util::Status Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      return util::WrapFail(util::PosixError("open", path, errno), "creating run-log: ");
    }
    buf_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out);
    stream_ = std::make_unique<std::ostream>(buf_.get());
    return util::Ok();
  }
  std::ostream& stream() { return *stream_; }

 private:
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buf_;
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace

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
  std::string* spec_path = flags.String("spec", "", "path to transform spec JSON");
  std::string* in_dir = flags.String("in", "", "input directory");
  std::string* out_dir = flags.String("out", "", "output directory");
  std::string* archive_dir = flags.String("archive", "", "archive directory");
  std::string* error_dir = flags.String(
      "error", "",
      "error/dead-letter directory for failed originals (optional; if unset, failed files "
      "remain in --in)");
  std::string* out_base = flags.String(
      "out-base", "",
      "optional lab-chosen base name used AS the output filename, collision-safe: "
      "<base>.<ext> when unambiguous, +inputBase for multi-file, +outputName for multi-output, "
      "never equal to the input (sanitized; empty = <inputBase>-<outputName>.<ext>)");
  std::int64_t* workers = flags.Int64("workers", 4, "worker-pool size");
  std::string* runlog_path = flags.String("runlog", "", "run-log JSONL path (default stdout)");
  std::string* flagged_path = flags.String(
      "flagged-report", "",
      "write a first-class flagged report (unmapped crosswalk names + unrouted record count) to "
      "this CSV");
  if (auto st = flags.Parse(args); !st) return st;

  std::vector<std::string> missing;
  const std::pair<const char*, const std::string*> required[] = {
      {"--spec", spec_path}, {"--in", in_dir}, {"--out", out_dir}, {"--archive", archive_dir}};
  for (const auto& [name, value] : required) {
    if (value->empty()) missing.emplace_back(name);
  }
  if (!missing.empty()) return util::Failf("missing required flags: {}", util::ListText(missing));

  auto spec_bytes = runner::readFile(*spec_path);
  if (!spec_bytes) return util::WrapFail(spec_bytes.error(), "reading spec: ");
  auto spec = model::ParseSpec(*spec_bytes);
  if (!spec) return util::Fail(spec.error());

  std::unique_ptr<transform::UnmatchedRecorder> recorder;
  transform::Registry ops;
  if (flagged_path->empty()) {
    ops = transform::DefaultRegistry();
  } else {
    recorder = transform::NewUnmatchedRecorder();
    ops = transform::DefaultRegistryWithLookupRecorder(recorder.get());
  }
  auto eng = engine::New(*spec, ops);
  if (!eng) return util::Fail(eng.error());

  RunLogFile runlog_file;
  std::ostream* runlog_stream = &out;
  if (!runlog_path->empty()) {
    if (auto st = runlog_file.Open(*runlog_path); !st) return st;
    runlog_stream = &runlog_file.stream();
  }
  runlog::Writer log(*runlog_stream);

  const format::Registry formats = format::DefaultRegistry();
  auto run = runner::New(*eng, formats, log);
  if (!run) return util::Fail(run.error());
  runner::Config cfg;
  cfg.InputDir = *in_dir;
  cfg.OutputDir = *out_dir;
  cfg.ArchiveDir = *archive_dir;
  cfg.ErrorDir = *error_dir;
  cfg.OutputBaseName = *out_base;
  cfg.Workers = *workers;
  auto result = run->Run(cfg);
  if (!result) return util::Fail(result.error());

  std::set<std::string_view> inputs;
  for (const runlog::Record& rec : result->Records) inputs.insert(rec.InputFile);
  const std::int64_t failed = result->Failed();
  const std::int64_t ok = static_cast<std::int64_t>(result->Records.size()) - failed;
  err << fmt::format(
      "processed {} input file(s): {} output(s) ok, {} failed; {} record(s) unrouted\n",
      inputs.size(), ok, failed, result->Unrouted);

  if (recorder != nullptr) {
    const std::string report = FlaggedReportCSV(*recorder, result->Unrouted);
    if (auto st = runner::writeFile(*flagged_path, report); !st) {
      return util::WrapFail(st.error(), "writing flagged report: ");
    }
    err << fmt::format("flagged report: {} unmapped name(s), {} unrouted record(s) -> {}\n",
                       recorder->Keys().size(), result->Unrouted, *flagged_path);
  }
  if (failed > 0) return util::Failf("{} file(s) failed; see run-log", failed);
  return util::Ok();
}

}  // namespace corvane::cli
