// The command dispatcher: picks the command from the first argument. Writes only to the two
// streams it is given, so tests drive it against in-memory streams.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "util/error.h"

namespace corvane::cli {

// Runs the command named by args[0] with the remaining arguments. A help request writes the
// usage text to `out`; a missing or unknown command writes it to `err` and fails with
// "no command given" or "unknown command %q". "--version" is the version command.
util::Status Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Writes the top-level usage text.
void usage(std::ostream& w);

}  // namespace corvane::cli
