// WriteSampleOutputs: the per-file pipeline of a run over a staged copy of one input, so that the
// bytes and names are the run's own and nothing else is touched.
//
// Tested by tests/cli/check_cmd_test.cc.
#include "cli/check_outputs.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "engine/engine.h"
#include "format/format.h"
#include "runlog/writer.h"
#include "runner/fileio.h"
#include "transform/op.h"
#include "util/posix_error.h"

namespace corvane::cli {

// Runs one input through the same per-file pipeline a batch uses, but on a private copy, and
// returns the paths of the outputs. The input's bytes go into a fresh staging folder inside the
// output directory, then an engine, a writer and a runner are built on top of each other and
// ProcessFile does the work. Each of these steps can end the call with its error, and from the
// creation of the staging folder on, Cleanup removes that folder whichever way the call ends.
util::Result<std::vector<std::string>> WriteSampleOutputs(const model::Spec& spec,
                                                          const std::string& path,
                                                          const std::string& dir, bool multi_file,
                                                          runner::Runner::SavedNames& saved) {
  if (auto st = runner::makeDirs(dir); !st) return util::Fail(st.error());
  auto bytes = runner::readFile(path);
  if (!bytes) return util::WrapFail(bytes.error(), "reading input: ");
  std::string stage = runner::joinPath(dir, ".corvane-check-XXXXXX");
  // mkdtemp replaces the X's in place, so `stage` holds the real folder name only after this call;
  // Cleanup and `staged` must take it later.
  if (mkdtemp(stage.data()) == nullptr) {
    return util::Failf("creating a staging folder in {}: {}", dir, util::ErrnoText(errno));
  }
  // Removes the staging folder on every way out.
  struct Cleanup {
    std::string folder;
    ~Cleanup() {
      std::error_code ec;
      // The error_code overload reports failure without a filesystem exception, which must not
      // leave a destructor.
      std::filesystem::remove_all(folder, ec);
    }
  } cleanup{stage};
  const std::string staged = runner::joinPath(stage, runner::baseName(path));
  if (auto st = runner::writeFile(staged, *bytes); !st) return util::Fail(st.error());

  const transform::Registry ops = transform::DefaultRegistry();
  auto eng = engine::New(spec, ops);
  if (!eng) return util::Fail(eng.error());
  std::ostringstream unlogged;
  runlog::Writer log(unlogged);
  const format::Registry formats = format::DefaultRegistry();
  auto run = runner::New(*eng, formats, log);
  if (!run) return util::Fail(run.error());
  runner::Config cfg;
  cfg.InputDir = stage;
  cfg.OutputDir = dir;
  // Archiving into the staging folder means an archived copy disappears with it.
  cfg.ArchiveDir = stage;
  const runner::FileOutcome outcome =
      run->ProcessFile(staged, cfg, multi_file, saved, run->FileMemoryFor(1, 1));
  std::vector<std::string> written;
  for (const runlog::Record& rec : outcome.records) {
    if (rec.Status == runlog::Status::kFailed) return util::Fail(rec.Error);
    written.push_back(runner::joinPath(dir, rec.OutputFile));
  }
  return written;
}

}  // namespace corvane::cli
