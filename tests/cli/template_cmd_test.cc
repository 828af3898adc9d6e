/*
 * Runs the template command against string streams and compares what it prints, mostly as whole
 * texts, with the constants that follow. Each case goes through run, which hands the command two
 * new streams and returns the status with both captured texts. One table holds the calls that
 * succeed, with the text on standard output and nothing on standard error; another holds the
 * failures, where that is reversed or both stay empty. The last test calls Main instead, to show
 * that the command can be reached from there.
 */
#include "cli/template_cmd.h"

#include "cli/main.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/expect.h"

namespace corvane::cli {
namespace {

// Expected on standard output when help is asked for, and on standard error when the subcommand is
// missing or unknown or describe gets the wrong number of names. Both tables compare the whole
// text, so a reworded help line has to be changed here too.
const char kUsage[] =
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

// The keys lab, startAnchor and optionalColumns, which tox-lcms has, are left out here rather than
// printed empty. headerFields differs: the AUTO case expects it as an empty array.
const char kOmega[] = R"json({
  "name": "omega",
  "headerFields": [
    "Patient Name",
    "Patient DOB",
    "Accession",
    "Order Code",
    "Collected",
    "Provider"
  ],
  "sections": [
    {
      "name": "omega",
      "columns": [
        "Analyte",
        "Cutoff",
        "Result"
      ],
      "columnGroups": 1
    }
  ]
}
)json";

// A column named in optionalColumns stays in columns as well, so Flag appears twice in the first
// section. The second section is the one case here with columnGroups above 1.
const char kToxLcms[] = R"json({
  "name": "tox-lcms",
  "lab": "Toxicology LCMS confirmation report (multi-section)",
  "headerFields": [
    "Patient",
    "DOB",
    "Accession",
    "Collected",
    "Specimen Type"
  ],
  "sections": [
    {
      "name": "Specimen Validity Testing",
      "startAnchor": "Specimen Validity Testing",
      "columns": [
        "Test",
        "Result",
        "Flag",
        "Reference Range"
      ],
      "optionalColumns": [
        "Flag"
      ],
      "columnGroups": 1
    },
    {
      "name": "Presumptive (Drug Screen)",
      "startAnchor": "Presumptive (Drug Screen)",
      "columns": [
        "Drug",
        "Result",
        "Reference Range"
      ],
      "columnGroups": 2
    },
    {
      "name": "Definitive (Drug Identification by LCMS Confirmation)",
      "startAnchor": "Definitive (Drug Identification by LCMS Confirmation)",
      "columns": [
        "Test",
        "Results",
        "Detected Result",
        "Cutoff"
      ],
      "optionalColumns": [
        "Detected Result"
      ],
      "columnGroups": 1
    }
  ]
}
)json";

// The names are expected in alphabetical order and in lower case, although describe also accepts
// AUTO.
const char kList[] = R"json([
  "auto",
  "metabolic",
  "omega",
  "tox-lcms"
]
)json";

struct Outcome {
  util::Status status;
  std::string out, err;
};

// The streams are local, so no text carries over from one case to the next. They are read only
// after templateCmd has returned.
Outcome run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  util::Status st = templateCmd(args, out, err);
  return Outcome{std::move(st), out.str(), err.str()};
}

TEST(TemplateCmdTest, Successes) {
  // Extra words after list are ignored. The -- ends the flags, which is why -x passes as a word
  // here while -x=1 without it is an error in Failures.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"list"}, kList},
      {{"list", "extra", "words"}, kList},
      {{"list", "--", "-x"}, kList},
      {{"describe", "omega"}, kOmega},
      {{"describe", "tox-lcms"}, kToxLcms},
      {{"describe", "--", "omega"}, kOmega},
      {{"help"}, kUsage},
      {{"-h", "list"}, kUsage},
      {{"--help"}, kUsage},
  };
  for (const auto& c : cases) {
    // The cases share the same assertion lines, so the arguments in the trace are what tells a
    // reader which case failed.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome o = run(c.args);
    EXPECT_OK(o.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
  }
}

// The name is matched without regard to case but echoed as typed, so AUTO comes back as AUTO and
// not auto.
TEST(TemplateCmdTest, DescribeGenericAndHtmlSafeText) {
  const Outcome o = run({"describe", "AUTO"});
  EXPECT_OK(o.status);
  EXPECT_EQ(o.out, R"json({
  "name": "AUTO",
  "headerFields": [],
  "sections": [
    {
      "name": "Auto-detected analyte table",
      "columns": [
        "Analyte",
        "Result",
        "Cutoff",
        "Reference Range",
        "Flag",
        "Units"
      ],
      "optionalColumns": [
        "Cutoff",
        "Reference Range",
        "Flag",
        "Units"
      ],
      "columnGroups": 1
    }
  ]
}
)json");
  // The angle brackets must come back as typed in the message, not as escapes.
  const Outcome html = run({"describe", "<auto>"});
  EXPECT_ERROR(html.status, "pdf: unknown template \"<auto>\" (no embedded templates/<auto>.json)");
  const Outcome metabolic = run({"describe", "metabolic"});
  EXPECT_NE(metabolic.out.find(
                "\"lab\": \"Metabolic panel report (standard CMP layout \u2014 anchors pending "
                "real-reference confirmation)\","),
            std::string::npos);
}

TEST(TemplateCmdTest, Failures) {
  // err is the text on standard error and message the one in the returned status. A name that
  // cannot be resolved leaves err empty, a flag error puts its own text and a usage heading there,
  // and a wrong call of the command gets the full usage. Asking for help after a subcommand counts
  // as a failure, unlike a leading -h.
  const struct {
    std::vector<std::string> args;
    std::string err, message;
  } cases[] = {
      {{}, kUsage, "template: no subcommand given (try: template describe <name>, template list)"},
      {{"Describe"}, kUsage, "template: unknown subcommand \"Describe\""},
      {{"li\tst"}, kUsage, "template: unknown subcommand \"li\\tst\""},
      {{"describe"}, kUsage, "template describe: exactly one template name is required"},
      {{"describe", "omega", "metabolic"}, kUsage,
       "template describe: exactly one template name is required"},
      {{"describe", "nosuch"}, "",
       "pdf: unknown template \"nosuch\" (no embedded templates/nosuch.json)"},
      {{"describe", "../omega"}, "", "pdf: invalid template name \"../omega\""},
      {{"describe", "--verbose", "omega"},
       "flag provided but not defined: -verbose\nUsage of template describe:\n",
       "flag provided but not defined: -verbose"},
      {{"describe", "--", "-omega"}, "",
       "pdf: unknown template \"-omega\" (no embedded templates/-omega.json)"},
      {{"list", "-x=1"}, "flag provided but not defined: -x\nUsage of template list:\n",
       "flag provided but not defined: -x"},
      {{"list", "---x"}, "bad flag syntax: ---x\nUsage of template list:\n",
       "bad flag syntax: ---x"},
      {{"list", "-help"}, "Usage of template list:\n", "flag: help requested"},
      {{"describe", "-h"}, "Usage of template describe:\n", "flag: help requested"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome o = run(c.args);
    EXPECT_ERROR(o.status, c.message);
    EXPECT_EQ(o.out, "") << "nothing on standard output on a failure";
    EXPECT_EQ(o.err, c.err);
  }
}

TEST(TemplateCmdTest, DispatchedByMain) {
  std::ostringstream out, err;
  EXPECT_OK(Main({"template", "list"}, out, err));
  EXPECT_EQ(out.str(), kList);
  // Main drops the first word, so the command sees an empty argument list and gives the same
  // message as the first case of Failures.
  EXPECT_ERROR(Main({"template"}, out, err),
               "template: no subcommand given (try: template describe <name>, template list)");
}

}  // namespace
}  // namespace corvane::cli
