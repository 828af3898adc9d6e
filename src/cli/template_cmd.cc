// The template command: subcommand dispatch, its usage text, and JSON printing of the catalogue
// and of one template's description (indented by two blanks, HTML-safe escapes). Nothing is
// written to standard output unless the whole result is ready.
//
// Tested by tests/cli/template_cmd_test.cc.
#include "cli/template_cmd.h"

#include <string_view>

#include "cli/flags.h"
#include "format/pdf/pdf_templates.h"
#include "util/json.h"
#include "util/quote.h"

namespace corvane::cli {

namespace {

// Routes the first argument to a handler and gives it the remaining ones. Each handler parses
// those with its own FlagSet, asks the PDF template code for its data and returns a failure before
// writing to `out`. Usage text goes to `out` when it is asked for and to `err` when the call is
// malformed, so piped JSON stays unmixed. No state is kept between calls.
constexpr std::string_view kTemplateUsage =
    "corvane template \u2014 inspect the embedded PDF layout templates\n"
    "\n"
    "Usage:\n"
    "  corvane template list\n"
    "  corvane template describe <name>\n"
    "\n"
    "describe prints JSON to stdout: {name, lab, headerFields, sections[]},\n"
    "  each section {name, startAnchor, columns, optionalColumns, columnGroups}.\n"
    "Read-only reflection of the template config \u2014 no PDF is parsed. An unknown\n"
    "  template name exits non-zero.\n";

}  // namespace

void templateUsage(std::ostream& w) { w << kTemplateUsage; }

util::Status templateCmd(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
  // Must come first: args[0] and args.begin() + 1 below need at least one element.
  if (args.empty()) {
    templateUsage(err);
    return util::Fail(
        "template: no subcommand given (try: template describe <name>, template list)");
  }
  const std::string& sub = args[0];
  // For {"describe", "x"} this holds {"x"}, so handlers don't see their own name.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (sub == "-h" || sub == "help" || sub == "--help") {
    templateUsage(out);
    return util::Ok();
  }
  if (sub == "list") return templateList(rest, out, err);
  if (sub == "describe") return templateDescribe(rest, out, err);
  templateUsage(err);
  return util::Failf("template: unknown subcommand {}", util::Quote(sub));
}

util::Status templateList(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err) {
  FlagSet flags("template list", err);
  if (auto st = flags.Parse(args); !st) return st;
  auto names = format::pdf::ListTemplates();
  if (!names) return util::Fail(names.error());
  std::vector<util::json::Value> items;
  // Moves each string out of the result, so `names` must not be read after this loop.
  for (std::string& name : *names) items.push_back(util::json::String(std::move(name)));
  out << util::json::WriteIndented(util::json::Array(std::move(items))) << '\n';
  return util::Ok();
}

util::Status templateDescribe(const std::vector<std::string>& args, std::ostream& out,
                              std::ostream& err) {
  FlagSet flags("template describe", err);
  if (auto st = flags.Parse(args); !st) return st;
  // Counts what is left once flags are parsed: zero names or two both fail here, before any
  // lookup, which makes Args()[0] valid below.
  if (flags.Args().size() != 1) {
    templateUsage(err);
    return util::Fail("template describe: exactly one template name is required");
  }
  auto schema = format::pdf::DescribeTemplate(flags.Args()[0]);
  if (!schema) return util::Fail(schema.error());
  out << util::json::WriteIndented(format::pdf::TemplateSchemaJSON(*schema)) << '\n';
  return util::Ok();
}

}  // namespace corvane::cli
