// `corvane check --out DIR`: the outputs of a sample input written where the user asked, exactly
// as `run` would write them, without moving or logging the input.
#pragma once

#include <string>
#include <vector>

#include "model/spec.h"
#include "runner/runner.h"
#include "util/error.h"

namespace corvane::cli {

// Runs the sample input at `path` through the run's own per-file pipeline and saves its outputs
// in `dir` (created when missing) under the names `run` gives them; `multi_file` is whether the
// check was given several inputs, `saved` the names already written by this check. The input is
// copied into a hidden folder of `dir` that is removed afterwards, so the original stays where
// it is. Returns the paths written, or the reason the file failed, as the run log would give it.
util::Result<std::vector<std::string>> WriteSampleOutputs(const model::Spec& spec,
                                                          const std::string& path,
                                                          const std::string& dir, bool multi_file,
                                                          runner::Runner::SavedNames& saved);

}  // namespace corvane::cli
