// The run command: parses its flags, loads the transform spec, builds the operation registry, the
// engine and the runner, runs the batch, prints the summary line and writes the flagged report.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace corvane::transform {
class UnmatchedRecorder;
}

namespace corvane::cli {

// `args` are the arguments after the word "run". `out` receives only run-log lines (when no
// --runlog is given); `err` receives the parser's messages, the summary and the flagged-report
// line. Returns the parser's error unchanged, "missing required flags: %v", "reading spec: %w",
// the spec's, engine's and runner's errors unchanged, "creating run-log: %w",
// "writing flagged report: %w", or "%d file(s) failed; see run-log".
util::Status runCmd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The flagged report: the header "category,value,count,reason", one "unmapped_name" line per
// recorded lookup miss (in the recorder's key order) and, when `unrouted` is above 0, an
// "unrouted_record" line. Every line ends with a line feed.
std::string FlaggedReportCSV(const transform::UnmatchedRecorder& rec, std::int64_t unrouted);

// `s` as one CSV field: quoted, with inner quotes doubled, when it holds a comma, a double quote
// or a line feed; otherwise unchanged.
std::string csvField(std::string_view s);

}  // namespace corvane::cli
