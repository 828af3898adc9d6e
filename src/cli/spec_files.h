// The files a spec names besides itself, read once when the spec is loaded, so that a missing
// file stops a run before any input is taken and every worker shares the bytes.
#pragma once

#include <string>

#include "model/spec.h"
#include "util/error.h"

namespace corvane::cli {

// Reads into `spec` the file each output's target names (a PDF letterhead picture); a relative
// path counts from the folder of the spec file at `spec_path`. Errors: "spec:
// output[%q].target.pdf.letterheadImage %q: %w".
util::Status ReadSpecFiles(model::Spec& spec, const std::string& spec_path);

}  // namespace corvane::cli
