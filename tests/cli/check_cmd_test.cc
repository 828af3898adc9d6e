// `corvane check` over the everyday mistakes of a spec author: each case gives the spec (and
// sample inputs), the exact report on standard error and the outcome.
#include "cli/check_cmd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/main.h"
#include "testing/files.h"
#include "testing/pdf_report.h"
#include "testing/temp_tree.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;

// A spec with one rename and one CSV output; cases replace one part of it.
constexpr const char* kSpecHead = R"({"id": "t", "version": "1",
  "source": {"format": "csv"},
)";
// Ends with a comma because the outputs always follow; a replacement fragment has to do the same
// to give valid JSON.
constexpr const char* kMappings =
    R"(  "mappings": [{"op": "rename", "source": "Result", "target": "result"}],
)";
// The last brace closes the object that kSpecHead opens. The column "result" exists only because
// kMappings renames "Result" to it, so a case that drops the rename and adds an input usually
// brings its own outputs too.
constexpr const char* kOutputs =
    R"(  "outputs": [{"name": "all", "target": {"format": "csv",
    "columns": [{"name": "Test"}, {"name": "result"}]}}]}
)";

std::string spec(const std::string& mappings = kMappings, const std::string& outputs = kOutputs,
                 const std::string& head = kSpecHead) {
  return head + mappings + outputs;
}

// The count line "check: N error(s), M warning(s)" appears in one of two places: at the end of
// `report` when the check succeeds, or as `failure`, without a line end, when it does not. A case
// with a non-empty `failure` therefore has no count line in `report`.
struct Case {
  const char* name;
  std::string spec;
  std::string report;  // standard error, exactly
  std::string failure;  // the returned error; empty: success
};

// Runs the command through Main, so flag parsing and the returned error are tested along with the
// check itself. Each test gets its own fixture object and so its own temporary tree, but the cases
// looped over inside one test share that tree.
class CheckCmdTest : public ::testing::Test {
 protected:
  // Runs check over `spec_text` with `args` after the spec flag.
  std::pair<std::string, std::string> check(const std::string& spec_text,
                                            std::vector<std::string> args = {}) {
    // The spec is always written under the same name, so a later call in the same test replaces
    // the earlier one. Files that the spec names by relative path are placed beside it in root_.
    testfiles::writeAll(root_ / "spec.json", spec_text);
    // The list starts with the command name; Main gets no program name in front of it.
    std::vector<std::string> all = {"check", "--spec", (root_ / "spec.json").string()};
    all.insert(all.end(), args.begin(), args.end());
    // New streams for each call, so a report never contains text from an earlier case.
    std::ostringstream out, err;
    auto st = Main(all, out, err);
    // Standard output is kept aside because the returned pair holds only standard error and the
    // failure; it is that of the latest call.
    out_ = out.str();
    return {err.str(), st ? "" : st.error().message()};
  }

  // Must stay above root_, which is initialized from it: members are initialized in the order of
  // their declaration.
  const testfiles::TempTree tree_{"checkcmd-"};
  const fs::path root_ = tree_.root();
  std::string out_;
};

// No input file is passed here, so the findings come from the spec alone. The comparison is exact,
// which fixes the wording, the order of the findings and the place of the count line.
TEST_F(CheckCmdTest, SpecMistakesAreReportedWithExactMessages) {
  const Case cases[] = {
      {"clean spec", spec(), "check: 0 error(s), 0 warning(s)\n", ""},
      {"$schema and keys in another case are known",
       spec(kMappings, kOutputs,
            R"({"$schema": "./spec.schema.json", "ID": "t", "version": "1",
  "Source": {"FORMAT": "csv", "HEADERROW": 1},
)"),
       "check: 0 error(s), 0 warning(s)\n", ""},
      {"op typo",
       spec(R"(  "mappings": [{"op": "regex_replce", "source": "Test", "config": {"pattern": "x"}}],
)"),
       "error: mappings[0].op: unknown op \"regex_replce\"; did you mean \"regex_replace\"? "
       "(ops: constant, date_reformat, lookup, passthrough, regex_replace, rename, sequence, "
       "split)\n",
       "check: 1 error(s), 0 warning(s)"},
      {"missing comma",
       R"({"id": "t", "version": "1"
  "source": {"format": "csv"}})",
       "error: spec: invalid JSON at line 2, column 3: Missing a comma or '}' after an object "
       "member.\n",
       "check: 1 error(s), 0 warning(s)"},
      {"trailing comma",
       spec(R"(  "mappings": [{"op": "rename", "source": "Result", "target": "result",}],
)"),
       "error: spec: invalid JSON at line 3, column 72: a comma before '}' (remove the trailing "
       "comma)\n",
       "check: 1 error(s), 0 warning(s)"},
      {"strftime layout",
       spec(R"(  "mappings": [{"op": "date_reformat", "source": "DOB",
    "config": {"input_layout": "%m/%d/%Y", "output_layout": "2006-01-02"}}],
)"),
       "error: mappings[0]: date_reformat: config.input_layout \"%m/%d/%Y\" is a strftime "
       "pattern; write the reference date instead, such as \"01/02/2006\"\n",
       "check: 1 error(s), 0 warning(s)"},
      {"filter op typo",
       spec(kMappings, R"(  "outputs": [{"name": "all",
    "filter": {"all": [{"field": "Flag", "op": "one_of", "values": ["H"]}]},
    "target": {"format": "csv", "columns": [{"name": "Test"}]}}]}
)"),
       "error: outputs[0].filter.all[0].op: unknown operator \"one_of\"; did you mean \"in\"? "
       "(operators: eq, ne, in, exists, not_empty, matches)\n",
       "check: 1 error(s), 0 warning(s)"},
      {"key typo",
       spec(kMappings, kOutputs, R"({"id": "t", "version": "1",
  "source": {"format": "csv", "headerRoww": 2},
)"),
       "warning: unknown key \"headerRoww\" in source; did you mean \"headerRow\"?\n"
       "check: 0 error(s), 1 warning(s)\n",
       ""},
      {"output format typo",
       spec(kMappings, R"(  "outputs": [{"name": "all", "target": {"format": "pfd",
    "columns": [{"name": "Test"}]}}]}
)"),
       "error: outputs[0].target.format: unknown format \"pfd\"; did you mean \"pdf\"? (target "
       "formats: csv, excel, json, pdf, tsv)\n",
       "check: 1 error(s), 0 warning(s)"},
      {"source format xlsx",
       spec(kMappings, kOutputs, R"({"id": "t", "version": "1",
  "source": {"format": "xlsx"},
)"),
       "error: source.format: unknown format \"xlsx\"; did you mean \"excel\"? (source formats: "
       "csv, excel, fixedwidth, json, pdf, tsv)\n",
       "check: 1 error(s), 0 warning(s)"},
      {"on_unmatched pass",
       spec(R"(  "mappings": [{"op": "lookup", "source": "Test",
    "config": {"table": {"GLU": "Glucose"}, "on_unmatched": "pass"}}],
)"),
       "error: mappings[0]: lookup: unknown on_unmatched \"pass\"\n",
       "check: 1 error(s), 0 warning(s)"},
      {"bad regex",
       spec(R"(  "mappings": [{"op": "regex_replace", "source": "Test",
    "config": {"pattern": "([0-9]", "replacement": "$1"}}],
)"),
       "error: mappings[0]: regex_replace: invalid pattern \"([0-9]\": missing ): ([0-9]\n",
       "check: 1 error(s), 0 warning(s)"},
      {"headerRow as text",
       spec(kMappings, kOutputs, R"({"id": "t", "version": "1",
  "source": {"format": "csv", "headerRow": "5"},
)"),
       "error: spec: invalid JSON: source: headerRow: cannot decode string into an integer\n",
       "check: 1 error(s), 0 warning(s)"},
      {"constant without config",
       spec(R"(  "mappings": [{"op": "constant", "target": "lab"}],
)"),
       "warning: mappings[0]: constant step has no config.value; it writes empty text\n"
       "check: 0 error(s), 1 warning(s)\n",
       ""},
      {"config key typo and validation",
       spec(R"(  "mappings": [{"op": "split", "source": "Range", "targets": ["lo", "hi"],
    "config": {"mode": "to_columns", "delimter": "-"}}],
)",
            R"(  "outputs": []}
)"),
       "error: spec: at least one output is required\n"
       "warning: unknown key \"delimter\" in mappings[0].config; did you mean \"delimiter\"?\n"
       "error: mappings[0]: split: config.delimiter is required\n",
       "check: 2 error(s), 1 warning(s)"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since all cases fail at the same source lines.
    SCOPED_TRACE(c.name);
    auto [report, failure] = check(c.spec);
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(failure, c.failure);
    // With neither an input nor a layout template there is nothing to preview or describe.
    EXPECT_EQ(out_, "");
  }
}

// One spec run against one sample file. `input_name` is the name the file gets in the tree and
// also the prefix expected in the report, which shows the bare file name although the full path is
// passed. When `fixture` is set, `input` is not used.
struct InputCase {
  const char* name;
  std::string spec;
  std::string input_name;
  std::string input;  // the bytes; empty with `fixture` set: that file of tests/data
  const char* fixture;
  std::string report;
  std::string failure;
};

// These specs pass the check on their own or with no input-related finding; what is reported comes
// from reading or transforming the sample. Columns that are missing give warnings, while a file
// that cannot be read or a value that cannot be transformed gives an error and a failed check.
TEST_F(CheckCmdTest, SampleInputMistakesAreReportedWithExactMessages) {
  // Used with the default mappings and outputs, so that a CSV file under an .xlsx name agrees with
  // the spec by name and is refused only for its content.
  const std::string excel_head = R"({"id": "t", "version": "1",
  "source": {"format": "excel"},
)";
  // Some expected texts follow from the data. Under layout "02/01/2006" the value 03/14/2024 reads
  // as day 3, month 14, hence "month out of range". HBA1C stands in two rows without a table
  // entry, hence "2 row(s)". Data rows are counted from 1 after the header, so NA,140,x is data
  // row 2. The UTF-16 bytes are given with their length, 14, because a string built from the bare
  // literal would end at the first NUL.
  const InputCase cases[] = {
      {"rename from a missing column", spec(), "in.csv", "Test,Value\nGLU,5\n", nullptr,
       "warning: in.csv: mappings[0] (rename): source column \"Result\" is not in the input\n"
       "check: 0 error(s), 1 warning(s)\n",
       ""},
      {"filter on a missing column",
       spec(kMappings, R"(  "outputs": [{"name": "all",
    "filter": {"field": "Flag", "op": "eq", "value": "H"},
    "target": {"format": "csv", "columns": [{"name": "Test"}]}}]}
)"),
       "in.csv", "Test,Result\nGLU,5\n", nullptr,
       "warning: in.csv: outputs[0].filter: column \"Flag\" is not in the input\n"
       "warning: in.csv: 1 row(s) matched no output's filter and were left out\n"
       "check: 0 error(s), 2 warning(s)\n",
       ""},
      {"output column not in the data",
       spec(kMappings, R"(  "outputs": [{"name": "all", "target": {"format": "csv",
    "columns": [{"name": "Test"}, {"name": "Reslt"}]}}]}
)"),
       "in.csv", "Test,Result\nGLU,5\n", nullptr,
       "warning: in.csv: output \"all\": column \"Reslt\" is not in the input and no mapping "
       "writes it\n"
       "check: 0 error(s), 1 warning(s)\n",
       ""},
      {"day and month swapped",
       spec(R"(  "mappings": [{"op": "date_reformat", "source": "DOB",
    "config": {"input_layout": "02/01/2006", "output_layout": "2006-01-02"}}],
)",
            R"(  "outputs": [{"name": "all", "target": {"format": "csv",
    "columns": [{"name": "DOB"}]}}]}
)"),
       "in.csv", "DOB\n03/14/2024\n", nullptr,
       "error: in.csv: transforming: input row 1: mapping[0] (date_reformat): date_reformat: "
       "cannot parse \"03/14/2024\" with layout \"02/01/2006\": month out of range\n",
       "check: 1 error(s), 0 warning(s)"},
      {"unmatched crosswalk value and alias",
       spec(R"(  "mappings": [{"op": "lookup", "source": "Test",
    "config": {"table": {"GLU": "Glucose"}}},
    {"op": "rename", "source": "Result", "target": "result", "source_aliases": ["Value"]}],
)"),
       "in.csv", "Test,Res\nGLU,5\nHBA1C,6\nHBA1C,7\n", nullptr,
       "warning: in.csv: source matched no column in this file (tried \"Result\", \"Value\") "
       "\u2014 read empty\n"
       "warning: in.csv: crosswalk value \"HBA1C\" in 2 row(s): no crosswalk entry (passed "
       "through unchanged)\n"
       "check: 0 error(s), 2 warning(s)\n",
       ""},
      {"a workbook named .csv", spec(), "results.csv", "", "xlsx/number_formats.xlsx",
       "error: results.csv: this is an Excel workbook, which the \"csv\" reader cannot read\n",
       "check: 1 error(s), 0 warning(s)"},
      {"a CSV under an Excel spec", spec(kMappings, kOutputs, excel_head), "results.xlsx",
       "Test,Result\nGLU,5\n", nullptr,
       "error: results.xlsx: parsing input: excel: not a readable .xlsx workbook: opening "
       "package: Not a zip archive\n",
       "check: 1 error(s), 0 warning(s)"},
      {"UTF-16 CSV without a byte-order mark", spec(), "in.csv",
       std::string("T\0e\0s\0t\0\n\0G\0\n\0", 14), nullptr,
       "error: in.csv: this is UTF-16 text without a byte-order mark (it holds NUL bytes), which "
       "the \"csv\" reader cannot read\n",
       "check: 1 error(s), 0 warning(s)"},
      {"a row with one extra field", spec(), "in.csv", "Test,Result\nGLU,5\nNA,140,x\n", nullptr,
       "error: in.csv: parsing input: csv: data row 2 has 3 fields, want 2 (header)\n",
       "check: 1 error(s), 0 warning(s)"},
      {"an empty input", spec(), "in.csv", "", nullptr,
       "error: in.csv: parsing input: csv: empty input, no header row\n",
       "check: 1 error(s), 0 warning(s)"},
      {"a header without rows", spec(), "in.csv", "Test,Result\n", nullptr,
       "warning: in.csv: the file has no data rows\ncheck: 0 error(s), 1 warning(s)\n", ""},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path input = root_ / c.input_name;
    if (c.fixture != nullptr) {
      // The fixture is copied under the name of the case, so a real workbook ends up behind a .csv
      // name.
      fs::copy_file(fs::path(CORVANE_TEST_DATA) / c.fixture, input,
                    fs::copy_options::overwrite_existing);
    } else {
      testfiles::writeAll(input, c.input);
    }
    // The input path is a positional argument after the spec flag.
    auto [report, failure] = check(c.spec, {input.string()});
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(failure, c.failure);
    // Leaves only the spec file in the tree for the next case, which may use another input name.
    fs::remove(input);
  }
}

// Runs the same spec and input through the three preview formats: the default, table and json.
// Only standard output is compared in the last two, since the format does not change what is being
// checked.
TEST_F(CheckCmdTest, PreviewShowsTheFirstRowsOfEveryOutput) {
  // Three data rows, one more than the first call shows. The quoted value holds a comma, so that
  // the formats differ visibly in how they write it.
  testfiles::writeAll(root_ / "in.csv", "Test,Result\nGLU,5\nNA,\"1,40\"\nK,4\n");
  // "all" has no filter and shows Test under the heading Analyte. "high" keeps only the K row and
  // filters on Test, a column it does not write, so the filter must see the row before the
  // output's columns are picked.
  const std::string two_outputs = spec(kMappings, R"(  "outputs": [
    {"name": "all", "target": {"format": "csv", "columns": [{"name": "Test", "header": "Analyte"}, {"name": "result"}]}},
    {"name": "high", "filter": {"field": "Test", "op": "eq", "value": "K"},
     "target": {"format": "json", "columns": [{"name": "result"}]}}]}
)");
  const std::string in = (root_ / "in.csv").string();
  // With a limit of 2, "all" prints GLU and NA and then 3 - 2 = 1 more row; "high" has a single
  // row and gets no such line. The heading counts all rows of the output, not those shown.
  auto [report, failure] = check(two_outputs, {in, "--rows", "2"});
  EXPECT_EQ(failure, "");
  EXPECT_EQ(out_,
            "# in.csv -> all (csv): 3 row(s)\n"
            "Analyte,result\n"
            "GLU,5\n"
            "NA,\"1,40\"\n"
            "... 1 more row(s)\n"
            "\n"
            "# in.csv -> high (json): 1 row(s)\n"
            "result\n"
            "4\n"
            "\n");
  // Here the flag comes before the input, and without --rows all three rows fit. The cells are
  // padded to the widest text in the column, and 1,40 loses the quotes it needs as CSV.
  check(two_outputs, {"--format", "table", in});
  EXPECT_EQ(out_,
            "in.csv -> all (csv): 3 row(s)\n"
            "Analyte  result\n"
            "-------  ------\n"
            "GLU      5\n"
            "NA       1,40\n"
            "K        4\n"
            "\n"
            "in.csv -> high (json): 1 row(s)\n"
            "result\n"
            "------\n"
            "4\n"
            "\n");
  // Flags may also be joined to their values with an equals sign. Each output becomes one JSON
  // object on its own line; "rows" stays 3 for "all" although the preview is cut to one row.
  check(two_outputs, {"--format=json", "--rows=1", in});
  EXPECT_EQ(out_,
            "{\"input\":\"in.csv\",\"output\":\"all\",\"format\":\"csv\",\"rows\":3,"
            "\"columns\":[\"Analyte\",\"result\"],\"preview\":[{\"Analyte\":\"GLU\",\"result\":\"5\"}]}\n"
            "{\"input\":\"in.csv\",\"output\":\"high\",\"format\":\"json\",\"rows\":1,"
            "\"columns\":[\"result\"],\"preview\":[{\"result\":\"4\"}]}\n");
  // Nothing is written beside the input, and the input stays: the tree holds the spec, the
  // input and its own in/.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 3);
}

TEST_F(CheckCmdTest, OutWritesTheOutputsAsRunWouldAndLeavesTheInput) {
  const fs::path in = root_ / "in.csv";
  testfiles::writeAll(in, "Test,Result\nGLU,5\n");
  // Not created here: the command has to make the directory itself.
  const fs::path dir = root_ / "out";
  auto [report, failure] = check(spec(), {"--out", dir.string(), in.string()});
  EXPECT_EQ(failure, "");
  // The file name joins the input's stem, the output's name and the format's extension: in.csv and
  // "all" as csv give in-all.csv.
  EXPECT_EQ(report, "wrote " + (dir / "in-all.csv").string() + "\ncheck: 0 error(s), 0 warning(s)\n");
  // The heading "result" in lower case shows that the rename was applied before writing.
  EXPECT_EQ(testfiles::readAll(dir / "in-all.csv"), "Test,result\nGLU,5\n");
  EXPECT_TRUE(fs::exists(in));
  // Exactly one entry, so no temporary or additional file is left beside the output.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// An output's target settings are checked as a run checks them before its first file: the
// loader's words, the letterhead picture beside the spec file, the writer's own refusals.
TEST_F(CheckCmdTest, TargetSettingsAreCheckedAsARunChecksThem) {
  // Takes the remaining members of the target object, without braces. The closing text ends the
  // target, the output, the outputs array and the whole spec, in that order.
  auto outputs = [](const std::string& target) {
    return R"(  "outputs": [{"name": "report", "target": {"columns": [{"name": "Test"}], )" +
           target + "}}]}\n";
  };
  // The full path, needed because the message for a missing picture quotes the setting as written
  // and then the path that was tried. The file must not exist until the cases below have run.
  const std::string logo = (root_ / "logo.png").string();
  // "Fit" is refused because the setting's words match exactly, case included. The last case
  // writes its outputs out in full, as the mistake sits in the column list that the helper fixes.
  const Case cases[] = {
      {"layout word", spec(kMappings, outputs(R"("format": "pdf", "pdf": {"layout": "Fit"})")),
       "error: spec: output[\"report\"].target.pdf.layout \"Fit\" is not recognized (one of "
       "\"fit\")\n",
       "check: 1 error(s), 0 warning(s)"},
      {"settings of another format",
       spec(kMappings, outputs(R"("format": "csv", "json": {"pretty": true})")),
       "error: spec: output[\"report\"].target.json applies only to the json format (got "
       "\"csv\")\n",
       "check: 1 error(s), 0 warning(s)"},
      {"missing picture",
       spec(kMappings, outputs(R"("format": "pdf", "pdf": {"letterheadImage": "logo.png"})")),
       "error: spec: output[\"report\"].target.pdf.letterheadImage \"logo.png\": open " + logo +
           ": no such file or directory\n",
       "check: 1 error(s), 0 warning(s)"},
      {"date layout no spreadsheet shows",
       spec(kMappings, R"(  "outputs": [{"name": "book", "target": {"format": "excel",
    "columns": [{"name": "Test", "dateLayout": "2006-01-02 MST"}],
    "excel": {"cellTypes": "infer"}}}]}
)"),
       "error: output \"book\": excel: column \"Test\": dateLayout \"2006-01-02 MST\" has no "
       "spreadsheet date format\n",
       "check: 1 error(s), 0 warning(s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [report, failure] = check(c.spec);
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(failure, c.failure);
  }

  // The same spec as in "missing picture". From here on the spec text stays the same and only the
  // file behind logo.png changes.
  const std::string with_picture =
      spec(kMappings, outputs(R"("format": "pdf", "pdf": {"letterheadImage": "logo.png"})"));
  // The file can now be opened, so the error moves on from opening it to its content, and it is
  // reported for the output instead of for the spec.
  testfiles::writeAll(logo, "not a picture\n");
  auto [report, failure] = check(with_picture);
  EXPECT_EQ(report, "error: output \"report\": pdf: letterheadImage \"logo.png\" is neither a "
                    "PNG nor a JPEG file\n");
  EXPECT_EQ(failure, "check: 1 error(s), 0 warning(s)");

  // A readable picture is read from beside the spec file and reaches the written report.
  fs::copy_file(fs::path(CORVANE_TEST_DATA) / "pdf" / "letterhead" / "square-logo.png", logo,
                fs::copy_options::overwrite_existing);
  const fs::path in = root_ / "in.csv";
  testfiles::writeAll(in, "Test,Result\nGLU,5\n");
  // Assigns to the names bound above, which cannot be declared a second time in this scope.
  std::tie(report, failure) = check(with_picture, {"--out", (root_ / "out").string(), in.string()});
  EXPECT_EQ(failure, "");
  // "%PDF-" is the signature at the start of a PDF file; the name in-report.pdf comes from the
  // output being called "report".
  EXPECT_TRUE(testfiles::readAll(root_ / "out" / "in-report.pdf").starts_with("%PDF-"));
}

// A layout template file of the lab's own is read from beside the spec and checked as a run
// checks it; a valid one is described as `template describe` describes a built-in one, and the
// sample report is read through it.
TEST_F(CheckCmdTest, TemplateFileBesideTheSpecIsCheckedAndDescribed) {
  // The mappings are empty because the template already gives the columns the names that the
  // output asks for.
  const std::string with_file = spec("  \"mappings\": [],\n", R"(  "outputs": [{"name": "all",
    "target": {"format": "csv", "columns": [{"name": "Analyte"}, {"name": "Result"},
                                             {"name": "Reference Range"}]}}]}
)",
                                     R"({"id": "t", "version": "1",
  "source": {"format": "pdf", "pdfTemplateFile": "lab.json"},
)");
  // Only the path for now. The first check runs before the file is written and expects the error
  // for a missing template, with the full path in it.
  const fs::path file = root_ / "lab.json";
  auto [report, failure] = check(with_file);
  EXPECT_EQ(report, "error: spec: source.pdfTemplateFile \"lab.json\": open " + file.string() +
                        ": no such file or directory\n");
  EXPECT_EQ(failure, "check: 1 error(s), 0 warning(s)");

  // Two sections, neither with a startAnchor. The first may omit it, so the error is for "B",
  // which is section 1 because the message counts from 0.
  testfiles::writeAll(file, R"({"name": "two", "sections": [
      {"name": "A", "table": {"markers": ["Test"], "columns": ["Test"]}},
      {"name": "B", "table": {"markers": ["Test"], "columns": ["Test"]}}]})");
  std::tie(report, failure) = check(with_file);
  EXPECT_EQ(report,
            "error: spec: source.pdfTemplateFile: pdf: template \"lab.json\": section 1 "
            "(\"B\") must set startAnchor (only the first section may omit it)\n");
  EXPECT_EQ(failure, "check: 1 error(s), 0 warning(s)");
  // A template that is refused is not described.
  EXPECT_EQ(out_, "");

  // The markers are the headings printed in the report, while the columns are the names given to
  // the data in the same order: Component becomes Analyte, and Reference Interval becomes
  // Reference Range.
  testfiles::writeAll(file, R"({"name": "northfield", "lab": "Northfield chemistry report",
      "headerFields": [{"label": "Patient:", "field": "Patient"}],
      "table": {"markers": ["Component", "Result", "Reference Interval"],
                "columns": ["Analyte", "Result", "Reference Range"],
                "optionalColumns": ["Reference Range"]}})");
  // A template with a single top-level table is described as one section bearing the template's
  // own name. The header fields are listed by "field", so "Patient" appears without the colon of
  // its label.
  const std::string description =
      "{\n"
      "  \"name\": \"northfield\",\n"
      "  \"lab\": \"Northfield chemistry report\",\n"
      "  \"headerFields\": [\n"
      "    \"Patient\"\n"
      "  ],\n"
      "  \"sections\": [\n"
      "    {\n"
      "      \"name\": \"northfield\",\n"
      "      \"columns\": [\n"
      "        \"Analyte\",\n"
      "        \"Result\",\n"
      "        \"Reference Range\"\n"
      "      ],\n"
      "      \"optionalColumns\": [\n"
      "        \"Reference Range\"\n"
      "      ],\n"
      "      \"columnGroups\": 1\n"
      "    }\n"
      "  ]\n"
      "}\n";
  std::tie(report, failure) = check(with_file);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(report, "check: 0 error(s), 0 warning(s)\n");
  // The description goes to standard output even when no input is given.
  EXPECT_EQ(out_, description);

  // The headings repeat the template's markers word for word, and the two rows below them are the
  // data expected in the preview.
  testfiles::writeAll(
      root_ / "in.pdf",
      testpdf::report({"Component", "Result", "Reference Interval"},
                      {{"Sodium", "140", "136-145"}, {"Potassium", "5.9", "3.5-5.1"}}));
  std::tie(report, failure) = check(with_file, {(root_ / "in.pdf").string()});
  EXPECT_EQ(failure, "");
  // The description comes first and the preview follows it. The heading line uses the template's
  // column names, not the headings printed in the PDF.
  EXPECT_EQ(out_, description +
                      "# in.pdf -> all (csv): 2 row(s)\n"
                      "Analyte,Result,Reference Range\n"
                      "Sodium,140,136-145\n"
                      "Potassium,5.9,3.5-5.1\n"
                      "\n");
}

TEST_F(CheckCmdTest, StrictFailsOnWarnings) {
  // The same misspelled key as in the "key typo" case, which succeeds without --strict.
  const std::string typo = spec(kMappings, kOutputs, R"({"id": "t", "version": "1",
  "source": {"format": "csv", "headerRoww": 2},
)");
  auto [report, failure] = check(typo, {"--strict"});
  EXPECT_EQ(report, "warning: unknown key \"headerRoww\" in source; did you mean \"headerRow\"?\n");
  // The finding is still counted as a warning, not turned into an error; what changes is the
  // outcome, so the count line moves from the report to the returned error.
  EXPECT_EQ(failure, "check: 0 error(s), 1 warning(s)");
}

// Calls Main directly, because the fixture's check() always writes a spec file and passes --spec.
TEST_F(CheckCmdTest, MissingSpecFileAndFlags) {
  std::ostringstream out, err;
  auto st = Main({"check", "--spec", (root_ / "nope.json").string()}, out, err);
  // Asserted, not merely expected, since error() below is meaningful only on a failed result.
  ASSERT_FALSE(st);
  // A spec that cannot be opened ends the command with its own message instead of a count of
  // errors.
  EXPECT_EQ(st.error().message(),
            "reading spec: open " + (root_ / "nope.json").string() + ": no such file or directory");
  st = Main({"check"}, out, err);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "missing required flags: [--spec]");
  // A separate stream, so that the search below sees nothing but the help text.
  std::ostringstream help;
  // Asking for help succeeds although the required --spec is absent.
  ASSERT_TRUE(Main({"check", "-h"}, help, err));
  // Looks for the start of the usage text only, which leaves the rest of the help free to change.
  EXPECT_NE(help.str().find("Usage:\n  corvane check --spec <spec.json>"), std::string::npos);
}

}  // namespace
}  // namespace corvane::cli
