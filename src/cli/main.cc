// Command dispatch: the first argument picks the command, compared exactly. Commands receive the
// arguments after the command word and the two streams, and return their failure instead of
// printing it; only the entry point prints. Tested by tests/cli/main_test.cc.
#include "cli/main.h"

#include <functional>
#include <string_view>

#include "cli/check_cmd.h"
#include "cli/run_cmd.h"
#include "cli/schema_cmd.h"
#include "cli/template_cmd.h"
#include "cli/version_cmd.h"
#include "cli/watch_cmd.h"
#include "util/quote.h"

namespace corvane::cli {

namespace {

using Command = std::function<util::Status(const std::vector<std::string>&, std::ostream&,
                                           std::ostream&)>;

// Turns the first argument into a call of the matching command. Main deals with an empty list and
// the help words itself, then asks findCommand for the table entry and calls it with the remaining
// arguments and both streams. The usage text goes to the output stream when asked for and to the
// error stream when the command word is missing or unknown.
constexpr std::string_view kUsage =
    "corvane \u2014 configurable file transformation platform\n"
    "\n"
    "Usage:\n"
    "  corvane run --spec <spec.json> --in <dir> --out <dir> --archive <dir> [flags]\n"
    "\n"
    "run flags:\n"
    "  --spec     path to the transform spec JSON (required)\n"
    "  --in       input directory to scan (required)\n"
    "  --out      output directory for transformed files (required)\n"
    "  --archive  archive directory for processed originals (required)\n"
    "  --error    error/dead-letter dir for failed originals (optional; unset leaves them in --in)\n"
    "  --out-base optional lab-chosen base name used AS the output filename, collision-safe "
    "(sanitized)\n"
    "  --workers  worker-pool size (default 4)\n"
    "  --runlog   run-log JSONL path (default: stdout)\n"
    "  --flagged-report  write a flagged report CSV (unmapped names + unrouted count)\n"
    "\n"
    "One input file fans out to one file per spec output, named\n"
    "  <input-base>-<output-name>.<format> in the output directory.\n"
    "With --out-base set, the base name IS the filename (literal + collision-safe):\n"
    "  <base>.<format> for a single-file, single-output run; the input base is\n"
    "  added for multi-file runs and the output name for multi-output specs,\n"
    "  and never a name equal to the input file.\n";

// The commands known to the dispatcher, by their exact command word.
const Command* findCommand(std::string_view word) {
  // Built on the first call and kept until the program ends, so the pointers returned into it stay
  // valid. A new command needs a row here; the usage text is separate and does not follow the
  // table.
  static const std::vector<std::pair<std::string_view, Command>> commands = {
      {"run", runCmd},
      {"template", templateCmd},
      {"version", versionCmd},
      {"watch", watchCmd},
      {"check", checkCmd},
      {"schema", schemaCmd},
  };
  // Binding by reference matters: a copied pair would leave the returned pointer dangling.
  for (const auto& [name, cmd] : commands) {
    if (name == word) return &cmd;
  }
  return nullptr;
}

}  // namespace

void usage(std::ostream& w) { w << kUsage; }

util::Status Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    usage(err);
    return util::Fail("no command given");
  }
  const std::string& word = args[0];
  if (word == "-h" || word == "help" || word == "--help") {
    usage(out);
    return util::Ok();
  }
  // The conditional produces a temporary string that lives only until the lookup returns, which is
  // enough because the result points into the table and not at the word. "--version" thus shares
  // the "version" row.
  if (const Command* cmd = findCommand(word == "--version" ? "version" : word)) {
    // The list is known to be non-empty here, so begin() + 1 is valid: {"run", "--in", "a"} passes
    // on {"--in", "a"}, and {"version"} passes an empty list.
    return (*cmd)(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  }
  usage(err);
  return util::Failf("unknown command {}", util::Quote(word));
}

}  // namespace corvane::cli
