// The watch command: the hot-folder form of run. It takes the files of the input directory as
// they settle and carries each through the same worker pool and pipeline, appending to the run
// log, until SIGTERM or SIGINT (or, with --once, after one pass over what is ready).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "util/error.h"

namespace corvane::cli {

// `args` are the arguments after the word "watch". A help flag writes the watch usage text to
// `out` and succeeds. Returns the parser's error unchanged, "missing required flags: %v",
// "watch: --min-age: %w", "watch: --poll: %w", the errors of the run command's set-up, the
// inbox's and the runner's, "writing flagged report: %w", and with --once
// "%d file(s) failed; see run-log".
util::Status watchCmd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace corvane::cli
