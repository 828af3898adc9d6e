// The version command: which corvane this is and which libraries it was built with.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "util/error.h"

namespace corvane::cli {

// `corvane version` (also `corvane --version`): writes "corvane <version>" and then one line per
// library, "<name> <version> (<role>)", to `out`. Further arguments are ignored, as help does.
util::Status versionCmd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace corvane::cli
