// The files a spec names besides itself, read once when the spec is loaded, so that a missing
// file, or a template file that is no valid template, stops a run before any input is taken and
// every worker shares the bytes.
#pragma once

#include <string>

#include "model/spec.h"
#include "util/error.h"

namespace corvane::cli {

// Reads into `spec` the files it names: each output target's PDF letterhead picture and the
// source's PDF layout template file, which must make a valid template; a relative path counts
// from the folder of the spec file at `spec_path`. Errors: "spec:
// output[%q].target.pdf.letterheadImage %q: %w", "spec: source.pdfTemplateFile %q: %w" (reading
// the file), "spec: source.pdfTemplateFile: %w" (the template's own message, naming the file as
// the spec does).
util::Status ReadSpecFiles(model::Spec& spec, const std::string& spec_path);

}  // namespace corvane::cli
