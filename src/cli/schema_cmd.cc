// The schema command.
//
// Tested by tests/cli/spec_reference_test.cc.
#include "cli/schema_cmd.h"

#include <cstddef>
#include <utility>

#include "util/quote.h"

namespace corvane::cli {

// Generated from docs/spec.schema.json: {file name, bytes}.
extern const std::pair<std::string_view, std::string_view> specSchemaFiles[];

namespace {

// Prints the embedded spec schema, or a short usage text when the first argument asks for help,
// and rejects other arguments before anything is written.
constexpr std::string_view kSchemaUsage =
    "corvane schema \u2014 print the JSON Schema of a transform spec\n"
    "\n"
    "Usage:\n"
    "  corvane schema > spec.schema.json\n"
    "\n"
    "Prints the schema (JSON Schema draft 2020-12) to standard output. Name it in a spec\n"
    "  with \"$schema\": \"./spec.schema.json\" so that an editor completes and checks the\n"
    "  keys; corvane accepts and ignores \"$schema\".\n";

}  // namespace

// Relies on the generated array having at least one entry, and returns a view of its bytes without
// copying them.
std::string_view SpecSchema() { return specSchemaFiles[0].second; }

util::Status schemaCmd(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
  // Only the first argument is examined, so "-h extra" still prints the usage and succeeds.
  if (!args.empty()) {
    if (args[0] == "-h" || args[0] == "-help" || args[0] == "--help" || args[0] == "help") {
      out << kSchemaUsage;
      return util::Ok();
    }
    return util::Failf("schema: unexpected argument {}", util::Quote(args[0]));
  }
  out << SpecSchema();
  return util::Ok();
}

}  // namespace corvane::cli
