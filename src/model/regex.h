// Regular expressions as users write them in a transform spec (filters and regex_replace):
// RE2 syntax, named groups written (?P<name>re) or (?<name>re), no \C.
#pragma once

#include <memory>
#include <string_view>

#include "util/error.h"

namespace re2 {
class RE2;
}

namespace corvane::model {

// Compiles `pattern` quietly (nothing is logged). The error message is the compiler's own text,
// e.g. "missing ): (" ; callers add their context. The compiled pattern is immutable and may be
// shared by every worker.
util::Result<std::shared_ptr<const re2::RE2>> CompilePattern(std::string_view pattern);

}  // namespace corvane::model
