// The check command: reports the mistakes of a transform spec before any patient file goes
// through it. Writes nothing and moves nothing.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "util/error.h"

namespace corvane::cli {

// `corvane check --spec FILE [flags] [INPUT...]` with the arguments after the word "check". Each
// sample INPUT's outputs are previewed on `out`. Each finding is one line on `err`,
// "error: ..." or "warning: ...", then a count line. Fails with
// "check: %d error(s), %d warning(s)" when errors were found (or warnings, with -strict);
// otherwise the count line ends the report and the command succeeds. -h prints the usage text to
// `out` and succeeds.
util::Status checkCmd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

void checkUsage(std::ostream& w);

}  // namespace corvane::cli
