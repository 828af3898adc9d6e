// Runner set-up and the worker pool. A worker takes the next path of the sorted list only once
// it is free, so the files are handed out in list order (file_queue.h: unless other processes
// share the inbox), no more than `Workers` files are ever in work, and memory grows with the
// files in work, not with the size of the input directory. The next path is taken under a lock
// no worker waits on for long: a hand-over through condition variables would cost two thread
// wake-ups per file, a sixth of the time of a batch of small files.
// Each worker appends a finished file's lines to the run log at once, then adds its records to
// the shared result under the result mutex (never while holding the run-log writer's lock).
// A worker claims a file before opening it (claim.h) and keeps the claim until the original
// has been archived or given up, so processes sharing an input directory never both take it.
// What each file may take of the memory available is worked out once, before the workers start
// (memory_share.h): every file of the run has the same share.
//
// Tested by tests/runner/runner_test.cc.
#include "runner/runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>

#include "abilities/abilities.h"
#include "format/matter.h"
#include "runner/claim.h"
#include "runner/file_queue.h"
#include "runner/fileio.h"
#include "runner/finish_moves.h"
#include "runner/worker_pool.h"
#include "util/quote.h"

namespace corvane::runner {
namespace {

class LocalClock final : public Clock {
 public:
  runlog::Time Now() const override { return runlog::Now(); }
};

// Drops from `queue` the listed files that the input directory no longer holds (another process
// took them); returns how many of them were still to come. The names are compared, as a run
// given its files (watch) lists them in the input directory too. A listing that fails drops
// nothing: the files are then looked up one by one.
std::size_t dropGone(const std::string& dir, const std::vector<std::string>& paths,
                     FileQueue& queue) {
  const auto names = sortedNames(dir, [](int, const struct dirent&) { return true; });
  if (!names) return 0;
  std::vector<std::size_t> gone;
  for (std::size_t p = 0; p < paths.size(); ++p) {
    const std::string_view path = paths[p];
    const std::string_view name = path.substr(path.rfind('/') + 1);
    if (!std::binary_search(names->begin(), names->end(), name, std::less<>())) gone.push_back(p);
  }
  return queue.Drop(gone);
}

}  // namespace

std::shared_ptr<const Clock> realClock() {
  static const auto clock = std::make_shared<const LocalClock>();
  return clock;
}

std::int64_t Result::Failed() const {
  return std::count_if(Records.begin(), Records.end(),
                       [](const runlog::Record& r) { return r.Status == runlog::Status::kFailed; });
}

util::Status CheckInputDirWritable(const std::string& dir) {
  // Only a refusal counts: a missing directory, say, is reported by the steps that need it.
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS)) {
    return util::Failf("runner: input dir {} is not writable: originals could not be archived",
                       util::Quote(dir));
  }
  return util::Ok();
}

util::Result<Runner> New(const engine::Engine& eng, const format::Registry& formats,
                         runlog::Writer& log) {
  const model::Spec& spec = eng.Spec();
  auto reader = formats.Reader(spec.source.format);
  if (!reader) return util::Fail(reader.error());

  Runner r(eng, log);
  r.reader_ = (*reader)->Configured(spec.source);
  for (const model::Output& out : spec.outputs) {
    auto writer = formats.Writer(out.target.format);
    if (!writer) {
      return util::WrapFail(writer.error(),
                            fmt::format("runner: output {}: ", util::Quote(out.name)));
    }
    auto encoder = (*writer)->NewEncoder(out);
    if (!encoder) {
      return util::WrapFail(encoder.error(),
                            fmt::format("runner: output {}: ", util::Quote(out.name)));
    }
    r.encoders_.push_back(std::move(*encoder));
  }
  for (std::size_t o = 0; o < r.encoders_.size(); ++o) {
    const format::OutputEncoder* encoder = r.encoders_[o].get();
    r.streamed_.push_back(encoder->Streams() && eng.KeepsRoutedOrder(o) ? encoder : nullptr);
    r.want_matter_ = r.want_matter_ || format::UsesCapturedMatter(spec.outputs[o]);
  }
  r.clock_ = realClock();
  return r;
}

util::Result<Result> Runner::Run(const Config& cfg) const {
  if (cfg.InputDir.empty() || cfg.OutputDir.empty() || cfg.ArchiveDir.empty()) {
    return util::Fail("runner: input, output, and archive dirs are all required");
  }
  if (auto st = CheckInputDirWritable(cfg.InputDir); !st) return util::Fail(st.error());
  for (const std::string* dir : {&cfg.OutputDir, &cfg.ArchiveDir, &cfg.ErrorDir}) {
    if (dir->empty()) continue;
    if (auto st = makeDirs(*dir); !st) {
      return util::WrapFail(st.error(), fmt::format("runner: creating {}: ", util::Quote(*dir)));
    }
  }
  auto paths = cfg.Files ? util::Result<std::vector<std::string>>(*cfg.Files)
                         : listFiles(cfg.InputDir);
  if (!paths) return util::Fail(paths.error());
  auto claims = ClaimDir::Open(cfg.InputDir);
  if (!claims) return util::WrapFail(claims.error(), "runner: ");
  // Moves a killed run left half done are finished first; an original they took away is listed
  // no more.
  int finished = 0;
  for (const std::string* dir : {&cfg.ArchiveDir, &cfg.ErrorDir}) {
    if (!dir->empty()) finished += finishInterruptedMoves(*dir, cfg.InputDir, *claims);
  }
  if (finished > 0 && !cfg.Files) {
    paths = listFiles(cfg.InputDir);
    if (!paths) return util::Fail(paths.error());
  }
  const bool multi_file = cfg.AlwaysMultiFile || paths->size() > 1;
  if (cfg.Progress != nullptr) cfg.Progress->total = static_cast<std::int64_t>(paths->size());

  Result result;
  std::mutex result_mu;
  SavedNames saved;
  // When outputs are saved where originals are (the input directory) or will go (the archive or
  // error directory), an output under an original's name would replace that original.
  bool outputs_beside_originals = false;
  for (const std::string* dir : {&cfg.InputDir, &cfg.ArchiveDir, &cfg.ErrorDir}) {
    std::error_code same_ec;
    if (!dir->empty() && std::filesystem::equivalent(*dir, cfg.OutputDir, same_ec)) {
      outputs_beside_originals = true;
    }
  }
  if (outputs_beside_originals) {
    for (const std::string& p : *paths) {
      saved.Reserve(joinPath(cfg.OutputDir, baseName(p)), baseName(p));
    }
  }
  // More workers than files would only end at once; a huge --workers must not start them.
  const auto workers = static_cast<std::size_t>(std::min<std::int64_t>(
      std::max<std::int64_t>(1, cfg.Workers), static_cast<std::int64_t>(paths->size())));
  const FileMemory memory = FileMemoryFor(workers, paths->size());
  FileQueue queue(paths->size(), std::random_device{}());
  std::atomic<std::int64_t> started{0};
  auto work = [&] {
    while (const std::optional<std::size_t> i = queue.Next()) {
      if (cfg.Stop != nullptr && cfg.Stop->load()) break;
      started.fetch_add(1, std::memory_order_relaxed);
      bool gone = false;
      std::optional<FileOutcome> taken =
          claimAndProcess((*paths)[*i], cfg, multi_file, *claims, saved, memory, queue, gone);
      // Another process took the file: the files after it most likely too.
      if (gone) queue.Scatter();
      if (gone && queue.RelistDue()) {
        // Files another process took are counted as handed out, as they would be one by one.
        const auto dropped = static_cast<std::int64_t>(dropGone(cfg.InputDir, *paths, queue));
        started.fetch_add(dropped, std::memory_order_relaxed);
        if (cfg.Progress != nullptr) {
          cfg.Progress->done.fetch_add(dropped, std::memory_order_relaxed);
        }
      }
      if (cfg.Progress != nullptr) {
        cfg.Progress->done.fetch_add(1, std::memory_order_relaxed);
        if (taken && taken->records.size() == 1 &&
            taken->records[0].Status == runlog::Status::kFailed) {
          cfg.Progress->failed.fetch_add(1, std::memory_order_relaxed);
        }
      }
      if (!taken) continue;
      FileOutcome& outcome = *taken;
      // A broken run-log stream must not stop the run; the records still reach the result.
      (void)log_->AppendAll(outcome.records);
      std::lock_guard<std::mutex> lock(result_mu);
      for (runlog::Record& rec : outcome.records) result.Records.push_back(std::move(rec));
      result.Unrouted += outcome.unrouted;
    }
  };
  // Fewer workers than asked when the system refuses more threads.
  WorkerPool own_pool;
  WorkerPool& pool = cfg.Pool != nullptr ? *cfg.Pool : own_pool;
  if (auto ran = pool.Run(workers, work); !ran) {
    return util::WrapFail(ran.error(), "runner: starting workers: ");
  }
  result.NotStarted = static_cast<std::int64_t>(paths->size()) - started.load();

  std::stable_sort(result.Records.begin(), result.Records.end(),
                   [](const runlog::Record& a, const runlog::Record& b) {
                     if (a.InputFile != b.InputFile) return a.InputFile < b.InputFile;
                     return a.Output < b.Output;
                   });
  return result;
}

std::optional<FileOutcome> Runner::claimAndProcess(const std::string& path, const Config& cfg,
                                                   bool multiFile, const ClaimDir& claims,
                                                   SavedNames& saved, const FileMemory& memory,
                                                   FileQueue& queue, bool& gone) const {
  // Taken and archived by another process already: its look-up is enough.
  if (queue.Shared() && ::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
    gone = true;
    return std::nullopt;
  }
  auto claim = claims.TryClaim(baseName(path));
  if (!claim) {
    // Without a claim the file is not touched: it stays where it is for a later run.
    runlog::Record rec;
    rec.InputFile = baseName(path);
    rec.SpecID = eng_->Spec().id;
    rec.SpecVersion = eng_->Spec().version;
    rec.StartedAt = clock_->Now();
    rec.Status = runlog::Status::kFailed;
    rec.Error = claim.error().message();
    rec.EndedAt = clock_->Now();
    FileOutcome outcome;
    outcome.records.push_back(std::move(rec));
    return outcome;
  }
  if (!claim->has_value()) {  // another process has it
    queue.Scatter();
    return std::nullopt;
  }
  FileOutcome outcome = ProcessFile(path, cfg, multiFile, saved, memory);
  if (outcome.records.empty()) {  // gone by the time the claim was held
    gone = true;
    return std::nullopt;
  }
  return outcome;
}

FileMemory Runner::FileMemoryFor(std::size_t workers, std::size_t files) const {
  const model::Schema& source = eng_->Spec().source;
  return ShareMemory(ReadMemoryFigures(), workers, files, abilities::ReadExpansion(source.format),
                     source.max_input_bytes);
}

util::Status Runner::SavedNames::Claim(
    const std::string& input, const std::vector<std::pair<std::string, std::string>>& paths) {
  std::lock_guard<std::mutex> lock(mu_);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto& [output, path] = paths[i];
    for (std::size_t j = 0; j < i; ++j) {
      if (paths[j].second == path) {
        return util::Failf("output {}: file name {} is also the name of output {} of this file",
                           util::Quote(output), util::Quote(baseName(path)),
                           util::Quote(paths[j].first));
      }
    }
    if (auto it = owners_.find(path); it != owners_.end() && it->second.second.empty()) {
      return util::Failf("output {}: file name {} is the name of an input file of this run",
                         util::Quote(output), util::Quote(baseName(path)));
    } else if (it != owners_.end()) {
      return util::Failf("output {}: file name {} was already written in this run for input {}",
                         util::Quote(output), util::Quote(baseName(path)),
                         util::Quote(it->second.first));
    }
  }
  for (const auto& [output, path] : paths) owners_.emplace(path, std::make_pair(input, output));
  return util::Ok();
}

void Runner::SavedNames::Reserve(const std::string& path, const std::string& input) {
  std::lock_guard<std::mutex> lock(mu_);
  owners_.emplace(path, std::make_pair(input, std::string()));
}

}  // namespace corvane::runner
