// Whole runs of the built corvane binary with PDF on either side: lab reports read through a
// layout template, built in or the lab's own file, into CSV (a malformed report failing alone),
// and a sectioned branded report written from CSV, read back with poppler-utils' pdftotext.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/files.h"
#include "testing/process.h"
#include "testing/temp_tree.h"

namespace {

namespace fs = std::filesystem;

using corvane::testfiles::readAll;
using corvane::testfiles::writeAll;
using corvane::testprocess::shell;

// Runs the binary through the shell in a tree of the test's own and returns its exit status with
// everything it printed.
class PdfRunE2ETest : public ::testing::Test {
 protected:
  std::pair<int, std::string> run(const std::string& spec) {
    // The spec is written anew on each call, so a test can run several times in the same tree and
    // find its input files where the last run left them.
    writeAll(root_ / "spec.json", spec);
    const std::string r = root_.string();
    // Standard error is merged into the returned text, which lets a test compare messages exactly.
    // The run log goes to a file and so stays out of that text. The single quotes keep the shell
    // from splitting a path.
    return shell(std::string(CORVANE_BINARY) + " run --spec '" + r + "/spec.json' --in '" + r +
                 "/in' --out '" + r + "/out' --archive '" + r + "/archive' --error '" + r +
                 "/error' --runlog '" + r + "/run.jsonl' --workers 3 2>&1");
  }

  const corvane::testfiles::TempTree tree_{"e2e-pdf-"};
  const fs::path root_ = tree_.root();
};

// Two copies of a good report and one cut-off file go into the same run. The good ones must give
// the same rows as each other, whatever happens to the third.
TEST_F(PdfRunE2ETest, ReportsThroughATemplateToCsvWhileABrokenOneFailsAlone) {
  const fs::path data = fs::path(CORVANE_TEST_DATA) / "pdf";
  fs::copy_file(data / "omega_report.pdf", root_ / "in" / "a.pdf");
  fs::copy_file(data / "omega_report.pdf", root_ / "in" / "b.pdf");
  fs::copy_file(data / "truncated.pdf", root_ / "in" / "c.pdf");
  auto [status, out] = run(R"json({"id": "e2e-pdf", "version": "1",
    "source": {"format": "pdf", "pdfTemplate": "omega"},
    "outputs": [{"name": "rows", "target": {"format": "csv", "columns": [
      {"name": "Accession"}, {"name": "Analyte"}, {"name": "Result"}]}}]})json");
  // One failed input is enough for status 1, even though the other two were converted. The check
  // does not end the test, because the files are examined next.
  EXPECT_EQ(status, 1) << out;
  // Accession is a header field of the omega template and occurs once per report, yet it is
  // repeated on each row beside the table's columns. Cutoff is also a column of that template but
  // is absent here, since the target does not name it.
  const std::string want =
      "Accession,Analyte,Result\n"
      "A123456,Amphetamines,Negative\n"
      "A123456,Cocaine Metabolite,Positive\n"
      "A123456,Opiates,Negative\n";
  EXPECT_EQ(readAll(root_ / "out" / "a-rows.csv"), want);
  EXPECT_EQ(readAll(root_ / "out" / "b-rows.csv"), want);
  EXPECT_TRUE(fs::exists(root_ / "archive" / "a.pdf"));
  EXPECT_TRUE(fs::exists(root_ / "error" / "c.pdf")) << "the broken report is kept, not lost";
  // The reason for the failure is looked up in the run log, which holds a line for the failed file
  // too.
  EXPECT_NE(readAll(root_ / "run.jsonl").find("pdf: not a readable PDF"), std::string::npos)
      << readAll(root_ / "run.jsonl");
}

// A lab's own template file, named relative to the spec's folder, is read with the spec: one that
// is no valid template stops the run before any report is taken; a valid one reads the reports.
TEST_F(PdfRunE2ETest, ReportsThroughTheLabsOwnTemplateFile) {
  fs::copy_file(fs::path(CORVANE_TEST_DATA) / "pdf" / "omega_report.pdf", root_ / "in" / "a.pdf");
  fs::create_directories(root_ / "layouts");
  // Acc, Drug and Outcome are names that the template file gives to the fields. They are not the
  // words printed in the report.
  const std::string spec = R"json({"id": "e2e-pdf", "version": "1",
    "source": {"format": "pdf", "pdfTemplateFile": "layouts/screen.json"},
    "outputs": [{"name": "rows", "target": {"format": "csv", "columns": [
      {"name": "Acc"}, {"name": "Drug"}, {"name": "Outcome"}]}}]})json";
  // Invalid only through columnGroups, which must be at least 1.
  writeAll(root_ / "layouts" / "screen.json", R"({"name": "screen",
    "table": {"markers": ["Analyte", "Result"], "columns": ["Drug", "Outcome"], "columnGroups": -1}})");
  auto [status, out] = run(spec);
  EXPECT_EQ(status, 1);
  // The whole output is compared, so this error must be the only line: a run that had started
  // would also print its summary.
  EXPECT_EQ(out,
            "corvane: spec: source.pdfTemplateFile: pdf: template \"layouts/screen.json\" section "
            "\"screen\": columnGroups must be >= 1 (got -1)\n");
  // The report has to stay in the input directory, because the second run below reads the same
  // file.
  EXPECT_TRUE(fs::exists(root_ / "in" / "a.pdf"));

  // The markers are the headings as printed and the columns are the names to use instead, matched
  // by position: Analyte becomes Drug and Result becomes Outcome. columnGroups may be left out.
  writeAll(root_ / "layouts" / "screen.json", R"({"name": "screen",
    "headerFields": [{"label": "ACCESSION", "field": "Acc"}],
    "table": {"markers": ["Analyte", "Cutoff", "Result"], "columns": ["Drug", "Cutoff", "Outcome"]}})");
  // status and out already exist from the first run, so the new pair is assigned to them through
  // tie instead of being declared again.
  std::tie(status, out) = run(spec);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(readAll(root_ / "out" / "a-rows.csv"),
            "Acc,Drug,Outcome\n"
            "A123456,Amphetamines,Negative\n"
            "A123456,Cocaine Metabolite,Positive\n"
            "A123456,Opiates,Negative\n");
}

TEST_F(PdfRunE2ETest, CsvToSectionedBrandedReport) {
  // The two Chemistry rows are deliberately apart, with Hematology between them. Potassium, the
  // last row, has to move up into the first section.
  writeAll(root_ / "in" / "lab.csv",
           "Panel,Test,Result\nChemistry,Sodium,140\nHematology,Hemoglobin,13.5\n"
           "Chemistry,Potassium,4.1\n");
  // The json delimiter is needed here: the marker text ends in a parenthesis followed by a quote,
  // which would close a plain raw string too early.
  auto [status, out] = run(R"json({"id": "e2e-pdf", "version": "1", "source": {"format": "csv"},
    "outputs": [{"name": "report",
      "section": {"by": "Panel", "title_template": "Panel {section}: {Panel}"},
      "preamble": [{"type": "lines", "lines": ["Results for batch 7"]}],
      "footer": {"mode": "marker", "marker": {"text": "{count} result(s)", "count": true}},
      "target": {"format": "pdf", "columns": [{"name": "Test"}, {"name": "Result"},
                                             {"name": "Panel"}]}}]})json");
  ASSERT_EQ(status, 0) << out;
  const fs::path pdf = root_ / "out" / "lab-report.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << out;
  auto [rc, text] = shell("pdftotext -layout '" + pdf.string() + "' -");
  ASSERT_EQ(rc, 0);
  // Collapse runs of blanks so the comparison does not depend on pdftotext's column spacing.
  std::string flat;
  for (char c : text) {
    // Drops a blank that follows another blank or a line break, which removes indentation as well:
    // "Sodium   140" becomes "Sodium 140".
    if (c == ' ' && !flat.empty() && (flat.back() == ' ' || flat.back() == '\n')) continue;
    // At most one blank can stand before the line break, since the line above has already reduced
    // longer runs.
    if (c == '\n' && !flat.empty() && flat.back() == ' ') flat.pop_back();
    // Has to come after the blank is removed, so that a line of blanks alone also counts as empty
    // and is dropped.
    if (c == '\n' && !flat.empty() && flat.back() == '\n') continue;
    flat += c;
  }
  // pdftotext ends each page with a form feed. The single one at the end shows that the whole
  // report fits on one page.
  EXPECT_EQ(flat,
            "Results for batch 7\n"
            "Panel 01: Chemistry\nTest Result Panel\nSodium 140 Chemistry\n"
            "Potassium 4.1 Chemistry\n"
            "Panel 02: Hematology\nTest Result Panel\nHemoglobin 13.5 Hematology\n"
            "3 result(s)\n\f");
}

}  // namespace
