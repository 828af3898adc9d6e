// The check command: flag parsing, the report of findings and the exit status.
//
// Tested by tests/cli/check_cmd_test.cc.
#include "cli/check_cmd.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string_view>

#include "cli/check_outputs.h"
#include "cli/flags.h"
#include "cli/spec_check.h"
#include "cli/spec_preview.h"
#include "format/pdf/pdf_templates.h"
#include "runner/fileio.h"
#include "util/json.h"
#include "util/quote.h"

namespace corvane::cli {

namespace {

// Checks a transform spec, then optionally runs sample inputs through it, and turns what was found
// into an exit status. Findings about the spec come first, and an error among them keeps the
// samples from being run. Each sample is then previewed, written out if asked, and its findings
// reported before the next one starts. Rows and template descriptions go to one stream and
// findings to the other, while two running counts span all the reports and decide the result.
constexpr std::string_view kCheckUsage =
    "corvane check \u2014 find the mistakes in a transform spec before a run\n"
    "\n"
    "Usage:\n"
    "  corvane check --spec <spec.json> [flags] [INPUT...]\n"
    "\n"
    "flags:\n"
    "  --spec    path to the transform spec JSON (required)\n"
    "  --rows    rows of each output shown per sample input (default 10)\n"
    "  --format  how the rows are shown: table, csv or json (default: table when standard\n"
    "            output is a terminal, else csv)\n"
    "  --strict  exit 1 on warnings too\n"
    "  --out     write each sample input's output files into this directory, as run would\n"
    "            (the input is not moved and no run log is written)\n"
    "\n"
    "Without INPUT, reports every problem found in the spec alone: JSON errors with line\n"
    "  and column, unknown keys with the nearest known one, unknown formats, operations\n"
    "  and filter operators, and every setting a run would only meet at the first row\n"
    "  (patterns, date layouts, lookup and split settings).\n"
    "Each INPUT is a sample file run through the spec in memory: the first rows of every\n"
    "  output go to standard output, and what looks wrong (columns the file lacks, source\n"
    "  aliases, crosswalk values without an entry, rows no output took, a file of another\n"
    "  kind) is reported. Nothing is written, moved or logged unless --out is given.\n"
    "A PDF layout template file that the spec's source names (pdfTemplateFile) is\n"
    "  described on standard output as `corvane template describe` prints a built-in one.\n"
    "Findings go to standard error, one per line: \"error: ...\" or \"warning: ...\",\n"
    "  then a count line. Exit status 0 when no error was found (warnings allowed), 1 on\n"
    "  errors, and 1 on warnings too with --strict.\n"
    "The keys are listed in docs/spec-reference.md; `corvane schema` prints the JSON Schema.\n";

bool isHelp(const std::string& arg) { return arg == "-h" || arg == "-help" || arg == "--help"; }

}  // namespace

void checkUsage(std::ostream& w) { w << kCheckUsage; }

// Mistakes in the command line and an unreadable spec file return at once as failures of their
// own. Problems inside the spec or a sample become findings instead, so that as many as possible
// are shown before the count decides the status.
util::Status checkCmd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  for (const std::string& arg : args) {
    // Help is looked for before any flag is parsed, so it wins even beside an invalid flag, or
    // where it stands as another flag's value. After "--" the same words are plain arguments.
    if (arg == "--") break;
    if (isHelp(arg)) {
      checkUsage(out);
      return util::Ok();
    }
  }
  FlagSet flags("check", err);
  std::string* spec_path = flags.String("spec", "", "path to the transform spec JSON (required)");
  std::int64_t* rows = flags.Int64("rows", 10, "rows of each output shown per sample input");
  std::string* style = flags.String(
      "format", "", "how the rows are shown: table, csv or json (default: table on a terminal)");
  bool* strict = flags.Bool("strict", "exit 1 on warnings too");
  std::string* out_dir = flags.String(
      "out", "", "write each sample input's output files into this directory, as run would");
  // Flags and inputs may come in any order.
  std::vector<std::string> inputs;
  std::vector<std::string> rest = args;
  // Each pass parses the leading flags, takes the first argument left over as an input and parses
  // what follows it. For "a.csv --rows 5 b.csv", the first pass takes a.csv, the second reads
  // --rows and takes b.csv, and the third finds nothing left. Every repeat drops at least one
  // argument, so the loop ends.
  for (;;) {
    if (auto st = flags.Parse(rest); !st) return st;
    if (flags.Args().empty()) break;
    inputs.push_back(flags.Args().front());
    rest.assign(flags.Args().begin() + 1, flags.Args().end());
  }
  // Tested only after the loop, since --spec may come behind the inputs.
  if (spec_path->empty()) return util::Fail("missing required flags: [--spec]");
  PreviewOptions options;
  options.rows = *rows;
  if (style->empty()) {
    // Comparing the stream's address matters because isatty looks at the process's standard
    // output, not at `out`: a caller that passes a string stream gets CSV even when run from a
    // terminal.
    options.style = &out == &std::cout && isatty(STDOUT_FILENO) ? PreviewStyle::kTable
                                                                 : PreviewStyle::kCsv;
  } else if (*style == "table") {
    options.style = PreviewStyle::kTable;
  } else if (*style == "csv") {
    options.style = PreviewStyle::kCsv;
  } else if (*style == "json") {
    options.style = PreviewStyle::kJson;
  } else {
    return util::Failf("check: unknown --format {} (one of table, csv, json)",
                       util::Quote(*style));
  }

  auto text = runner::readFile(*spec_path);
  if (!text) return util::WrapFail(text.error(), "reading spec: ");
  SpecCheck checked = CheckSpec(*text, *spec_path);
  int errors = 0;
  int warnings = 0;
  // Each input's findings follow its preview.
  auto report = [&](const std::vector<Finding>& findings) {
    // The counters are captured by reference, so they add up over the spec's findings and those of
    // every input.
    for (const Finding& f : findings) {
      err << (f.error ? "error: " : "warning: ") << f.text << '\n';
      ++(f.error ? errors : warnings);
    }
  };
  report(checked.findings);
  // Not tied to the absence of errors: a template that was loaded is described even when the spec
  // has other mistakes.
  if (checked.template_file) {
    out << util::json::WriteIndented(format::pdf::TemplateSchemaJSON(*checked.template_file))
        << '\n';
  }
  if (!checked.HasErrors() && checked.spec) {
    // Declared outside the loop so that all inputs written under --out are given the same object
    // instead of a fresh one each.
    runner::Runner::SavedNames saved;
    for (const std::string& input : inputs) {
      std::vector<Finding> findings;
      PreviewInput(*checked.spec, input, options, out, findings);
      // Pushes the preview out before anything is written to `err`, which keeps the two in order
      // when both streams end up on the same terminal.
      out.flush();
      // Looks at this input's findings alone: an error here skips writing its files but not those
      // of later inputs, and warnings do not hold anything back.
      const bool failed = std::any_of(findings.begin(), findings.end(),
                                      [](const Finding& f) { return f.error; });
      if (!out_dir->empty() && !failed) {
        auto written =
            WriteSampleOutputs(*checked.spec, input, *out_dir, inputs.size() > 1, saved);
        if (!written) {
          // A failed write becomes an error finding rather than an early return, so the remaining
          // inputs are still checked and the final status is a failure.
          findings.push_back({true, runner::baseName(input) + ": --out: " +
                                        written.error().message()});
        } else {
          for (const std::string& path : *written) err << "wrote " << path << '\n';
        }
      }
      report(findings);
    }
  }
  const std::string summary = fmt::format("check: {} error(s), {} warning(s)", errors, warnings);
  // On failure the count line travels as the error's message and is not written here, so a caller
  // that prints the error shows it once. With no errors and two warnings, the command succeeds by
  // default and fails under --strict.
  if (errors > 0 || (*strict && warnings > 0)) return util::Fail(summary);
  err << summary << '\n';
  return util::Ok();
}

}  // namespace corvane::cli
