// The schema command: prints the JSON Schema (draft 2020-12) of a transform spec, built into the
// program from docs/spec.schema.json, so that editors can complete and check specs.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace corvane::cli {

// `corvane schema` with the arguments after the word "schema": the schema to `out`, exactly as
// the file in the source tree holds it. -h prints the usage text to `out`; any other argument
// fails with "schema: unexpected argument %q".
util::Status schemaCmd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The schema's bytes.
std::string_view SpecSchema();

}  // namespace corvane::cli
