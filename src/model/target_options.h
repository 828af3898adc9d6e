// Checks of the optional writer settings an output's target may carry ("target.pdf",
// "target.excel", "target.json", a column's "dateLayout"). Used by Spec::Validate after the
// rules every output must meet.
#pragma once

#include <string>

#include "model/spec.h"
#include "util/error.h"

namespace corvane::model {

// The first broken rule of `o`'s target settings; `name` is the output's quoted name. Messages
// begin "spec: output[%q].target.".
util::Status ValidateTargetOptions(const Output& o, const std::string& name);

}  // namespace corvane::model
