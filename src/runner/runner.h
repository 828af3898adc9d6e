// The batch runner: turns one engine and a set of directories into a run. New prepares what does
// not depend on the input file (the configured source reader, one output encoder per spec output,
// the clock); Run creates the directories, lists the input directory, hands the files one at a
// time to a pool of workers that carry each through the per-file pipeline, and gathers every
// run-log record into one Result.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "format/encoder.h"
#include "format/format.h"
#include "model/spec.h"
#include "runlog/record.h"
#include "runlog/writer.h"
#include "runner/claim.h"
#include "runner/file_queue.h"
#include "runner/memory_share.h"
#include "util/error.h"

namespace corvane::runner {

// The time source of a run. Shared by all workers: Now must be safe to call concurrently.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual runlog::Time Now() const = 0;
};

// The current time in the local zone.
std::shared_ptr<const Clock> realClock();

// What one input file produced: its run-log records (one per output, or one failed record) and
// its count of records no output accepted (0 on failure).
struct FileOutcome {
  std::vector<runlog::Record> records;
  std::int64_t unrouted = 0;
};

// How far a run has got: read by another thread while the workers update it.
struct Progress {
  std::atomic<std::int64_t> total{0};   // files to hand out, set once they are listed
  std::atomic<std::int64_t> done{0};    // files finished (skipped ones included)
  std::atomic<std::int64_t> failed{0};  // files that failed
};

struct Config {
  std::string InputDir;        // required; never created
  std::string OutputDir;       // required; created when missing
  std::string ArchiveDir;      // required; created when missing
  std::string ErrorDir;        // optional: empty leaves failed originals in InputDir
  std::string OutputBaseName;  // --out-base, tokens not yet substituted; may be empty
  std::int64_t Workers = 4;    // below 1 means 1

  // The files to handle instead of listing InputDir (a watch hands over the files that have
  // settled); they need not be in byte order.
  std::optional<std::vector<std::string>> Files;
  // Names outputs as for a run of several files, whatever the number of files (a watch's names
  // must not depend on how many files settle together).
  bool AlwaysMultiFile = false;
  // Writes each output under a hidden temporary name in OutputDir and renames it into place, so
  // that a consumer watching OutputDir never sees a partial file.
  bool DeliverWhole = false;
  // Once it reads true, no further file is handed out; files in work finish. May be null.
  const std::atomic<bool>* Stop = nullptr;
  // Counts for a progress display, updated as the run goes. May be null.
  struct Progress* Progress = nullptr;
  // The threads to run the workers on, kept from run to run (a watch's passes). Null: threads of
  // the run's own, ended with it.
  class WorkerPool* Pool = nullptr;
};

struct Result {
  // Every record the workers produced, sorted by InputFile, then Output (byte order).
  std::vector<runlog::Record> Records;
  // Records that no output accepted, summed over the files that succeeded.
  std::int64_t Unrouted = 0;
  // Files not handed out because the run was stopped; they are still in the input directory.
  std::int64_t NotStarted = 0;

  // The number of "failed" records, one per failed file.
  std::int64_t Failed() const;
};

// Warnings about mappings whose source candidates bound to no column or to several: the shared
// ones (top-level mappings) and those of each output's own mappings, by output name.
struct AliasWarnings {
  std::vector<std::string> shared;
  std::map<std::string, std::vector<std::string>> per_output;
};
AliasWarnings sourceAliasWarnings(const std::vector<std::string>& header, const model::Spec& spec);

// One output of one input, encoded in memory.
struct EncodedOutput {
  std::string name;       // the spec output's
  std::string extension;  // of its file
  format::Encoded encoded;
};

// What reading, routing and encoding one input produced, before any file is touched.
struct EncodedInput {
  std::int64_t rows_in = 0;   // the input's records; set once it was read
  std::int64_t unrouted = 0;  // records no output took
  // The alias warnings; the reader's warnings about the input follow the shared ones.
  AliasWarnings warnings;
  std::vector<EncodedOutput> outputs;  // one per spec output, in spec order
};

// Every original leaves the input directory, so a run that could not remove them would convert
// them and leave them there for the next run to convert again: a batch checks this before it
// creates, reads or claims anything. Error: "runner: input dir %q is not writable: originals
// could not be archived"; any other trouble with `dir` is left to the steps that use it.
util::Status CheckInputDirWritable(const std::string& dir);

struct RoutedInput;

class Runner {
 public:
  // Runs the batch. Set-up failures only: "runner: input, output, and archive dirs are all
  // required", "runner: input dir %q is not writable: originals could not be archived" (checked
  // before anything is created, read or claimed), "runner: creating %q: %w", "runner: reading
  // input dir %q: %w"; a file that fails
  // becomes a "failed" record instead. Every worker has ended when Run returns.
  // Each file is claimed (claim.h) before it is opened, so that several processes can share one
  // input directory: a file that another process holds, or that has vanished by the time its
  // claim is held, is skipped and leaves no record.
  util::Result<Result> Run(const Config& cfg) const;

  // Replaces the clock, so that tests fix time. Call before Run.
  void SetClockForTest(std::shared_ptr<const Clock> clock) { clock_ = std::move(clock); }

  // Output paths saved during one run, so that two outputs of a run that get the same file name
  // cannot silently replace each other. Shared by the workers of a run; locks itself.
  class SavedNames {
   public:
    // Claims every path of `paths` for `input`, all or none. On a clash returns the message
    // naming it and claims nothing.
    util::Status Claim(const std::string& input,
                       const std::vector<std::pair<std::string, std::string>>& paths);
    // Marks `path` as holding the run's input file `input` (when outputs are saved where
    // originals are or go), so no output replaces an original.
    void Reserve(const std::string& path, const std::string& input);

   private:
    std::mutex mu_;
    // path -> input, output. Hashed: run paths share long directory prefixes, which an ordered
    // map would compare again at every level.
    std::unordered_map<std::string, std::pair<std::string, std::string>> owners_;
  };

  // Reads, routes and encodes one input's bytes in memory, touching no file: every output's
  // bytes as the run would save them, encoded at the clock's time. `into` is filled as far as
  // the work went (rows_in once the input was read). Errors read as the run log's would:
  // "parsing input: ...", "transforming: ...", "output %q: writing: ...".
  util::Status EncodeInMemory(std::string_view bytes, EncodedInput& into) const;

  // What each file may take of the memory available now when `workers` work through `files`
  // files at once, read by this run's source reader (memory_share.h).
  FileMemory FileMemoryFor(std::size_t workers, std::size_t files) const;

  // Carries one file from reading to archiving, phase by phase (pipeline.cc): Run calls it for
  // each file it has claimed, `corvane check --out` for a staged copy of a sample input. Never
  // fails as a whole: a failing phase gives one "failed" record, and so does memory running out
  // ("out of memory: ..."). A file gone by the time it is opened (another process finished with
  // it) gives no record: opening the name, not a cached look-up, asks the file server. A file
  // larger than memory.max_input_bytes is not read ("reading input: %s is %d bytes, more than
  // the %d bytes this run can hold"); a file's rows may grow by what its share has left once it
  // is read (FileMemory::GrowthFor).
  FileOutcome ProcessFile(const std::string& path, const Config& cfg, bool multiFile,
                          SavedNames& saved, const FileMemory& memory) const;

 private:
  friend util::Result<Runner> New(const engine::Engine& eng, const format::Registry& formats,
                                  runlog::Writer& log);
  Runner(const engine::Engine& eng, runlog::Writer& log) : eng_(&eng), log_(&log) {}

  // Claims the file, then carries it through ProcessFile. Nothing when another process holds
  // the file or it has vanished (`gone` is then set); a claim that cannot be taken gives a
  // failed record and leaves the file in place.
  std::optional<FileOutcome> claimAndProcess(const std::string& path, const Config& cfg,
                                             bool multiFile, const ClaimDir& claims,
                                             SavedNames& saved, const FileMemory& memory,
                                             FileQueue& queue, bool& gone) const;
  // ProcessFile's phases, filling `base` (the file's run-log record) as they go.
  FileOutcome runPhases(const std::string& path, const Config& cfg, bool multiFile,
                        SavedNames& saved, const FileMemory& memory, runlog::Record& base) const;
  // The phases, in order.
  util::Status readAndRoute(std::string_view bytes, RoutedInput& routed,
                            EncodedInput& into) const;
  util::Status encode(RoutedInput& routed, EncodedInput& into) const;
  std::vector<std::string> outputPaths(const EncodedInput& input, const std::string& input_name,
                                       const runlog::Time& start, const Config& cfg,
                                       bool multiFile) const;
  static util::Status claimNames(SavedNames& saved, const std::string& input_name,
                                 const EncodedInput& input, const std::vector<std::string>& paths);
  // `deliver_whole`: each output appears under its name only once it is whole (--deliver-whole).
  static util::Status save(const EncodedInput& input, const std::vector<std::string>& paths,
                           bool deliver_whole);
  // The original's name in the archive directory.
  static util::Result<std::string> archive(const std::string& path, const std::string& input_name,
                                           const Config& cfg);
  FileOutcome succeeded(const runlog::Record& base, const EncodedInput& input,
                        const std::vector<std::string>& paths,
                        const std::string& archive_file) const;
  // The outcome of a file that failed with `err`: its one record, the original moved to the
  // error directory when there is one, unless `leave`.
  FileOutcome failed(const runlog::Record& base, const util::Error& err, const std::string& path,
                     const Config& cfg, bool leave = false) const;

  const engine::Engine* eng_;
  std::shared_ptr<const format::Reader> reader_;
  // Per spec output: its encoder.
  std::vector<std::unique_ptr<const format::OutputEncoder>> encoders_;
  // Per spec output: its encoder when its rows are encoded while they are routed (the encoder
  // streams and the output keeps its rows in routed order), else null.
  std::vector<const format::OutputEncoder*> streamed_;
  runlog::Writer* log_;
  std::shared_ptr<const Clock> clock_;
  bool want_matter_ = false;
};

// Prepares a run. The engine and the run-log writer must outlive the Runner. Errors: the
// registry's message for an unknown source format, unchanged, and "runner: output %q: %w" for an
// output whose target format has no writer or whose writer refuses its target's settings.
util::Result<Runner> New(const engine::Engine& eng, const format::Registry& formats,
                         runlog::Writer& log);

}  // namespace corvane::runner
