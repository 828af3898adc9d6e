/*
 * Drives the run command end to end on a temporary directory tree. A test writes a spec and
 * perhaps some CSV inputs, calls runCmd with the required flags plus its own, and then compares
 * the status, the summary on the error stream, the run log and the flagged report. Together the
 * cases fix the order of work: flags are parsed, required ones checked, the spec read and
 * validated and the run log opened before output is made, and the summary is written before a
 * report or file failure is returned. The CSV helpers are also tested directly at the end.
 */
#include "cli/run_cmd.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "testing/expect.h"
#include "testing/files.h"
#include "testing/temp_tree.h"
#include "transform/lookup.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;

// The flags stand in name order, and the text is compared whole, so a new flag or a changed
// description has to be entered here too.
constexpr const char* kListing =
    "Usage of run:\n"
    "  -archive string\n"
    "    \tarchive directory\n"
    "  -error string\n"
    "    \terror/dead-letter directory for failed originals (optional; if unset, failed files "
    "remain in --in)\n"
    "  -flagged-report string\n"
    "    \twrite a first-class flagged report (unmapped crosswalk names + unrouted record count) "
    "to this CSV\n"
    "  -in string\n"
    "    \tinput directory\n"
    "  -out string\n"
    "    \toutput directory\n"
    "  -out-base string\n"
    "    \toptional lab-chosen base name used AS the output filename, collision-safe: "
    "<base>.<ext> when unambiguous, +inputBase for multi-file, +outputName for multi-output, "
    "never equal to the input (sanitized; empty = <inputBase>-<outputName>.<ext>)\n"
    "  -runlog string\n"
    "    \trun-log JSONL path (default stdout)\n"
    "  -spec string\n"
    "    \tpath to transform spec JSON\n"
    "  -workers int\n"
    "    \tworker-pool size (default 4)\n";

using corvane::testfiles::readAll;
using corvane::testfiles::writeAll;

class RunCmdTest : public ::testing::Test {
 protected:
  std::string path(const char* rel) const { return tree_.path(rel); }

  // The four required flags plus `extra`.
  std::vector<std::string> args(std::vector<std::string> extra = {}) const {
    std::vector<std::string> a = {"--spec", path("spec.json"), "--in",      path("in"),
                                  "--out",  path("out"),       "--archive", path("archive")};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }

  // tree_ has to stay ahead of root_, whose initialiser calls it.
  const testfiles::TempTree tree_{"runcmd-"};
  const fs::path root_ = tree_.root();
  std::ostringstream out_, err_;
};

// "Ann" becomes "A" and other names pass through but are recorded as unmatched. Only rows whose
// flag is "H" reach the single output; the rest count as unrouted.
constexpr const char* kLookupSpec = R"({
  "id": "lk", "version": "1", "source": {"format": "csv"},
  "mappings": [{"op": "lookup", "source": "name",
                "config": {"table": {"Ann": "A"}, "on_unmatched": "passthrough"}}],
  "outputs": [{"name": "h", "filter": {"field": "flag", "op": "eq", "value": "H"},
               "target": {"format": "csv", "columns": [{"name": "name"}]}}]
})";

TEST_F(RunCmdTest, ParserProblemsAndHelpPrintTheListing) {
  struct {
    std::vector<std::string> args;
    std::string line;  // the parser's line before the listing; empty for help
    std::string message;
  } cases[] = {
      {{"--nope"},
       "flag provided but not defined: -nope\n",
       "flag provided but not defined: -nope"},
      {{"--workers", "x"},
       "invalid value \"x\" for flag -workers: parse error\n",
       "invalid value \"x\" for flag -workers: parse error"},
      {{"--spec"}, "flag needs an argument: -spec\n", "flag needs an argument: -spec"},
      {{"-h"}, "", "flag: help requested"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_ERROR(runCmd(c.args, out, err), c.message);
    EXPECT_EQ(err.str(), c.line + kListing);
    EXPECT_EQ(out.str(), "");
  }
}

TEST_F(RunCmdTest, RequiredFlagsAreCheckedInOrderWithoutUsage) {
  // In the second case the leading "extra" ends flag parsing, so the flags after it stay unset and
  // all four are reported. In the third, "--in=" sets an empty value, which counts as missing just
  // like the absent --archive.
  struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "missing required flags: [--spec --in --out --archive]"},
      {{"extra", "--spec", "s.json", "--in", "i", "--out", "o", "--archive", "a"},
       "missing required flags: [--spec --in --out --archive]"},
      {{"--spec", "s.json", "--in=", "--out", "o"}, "missing required flags: [--in --archive]"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_ERROR(runCmd(c.args, out, err), c.message);
    EXPECT_EQ(err.str(), "");
  }
}

// Each step repairs the previous failure and meets the next one: no spec file, then a spec without
// an id, then a run log in a directory that does not exist.
TEST_F(RunCmdTest, SetUpFailuresStopBeforeAnyDirectoryIsMade) {
  EXPECT_ERROR(runCmd(args(), out_, err_),
               "reading spec: open " + path("spec.json") + ": no such file or directory");
  writeAll(root_ / "spec.json", "{}");
  EXPECT_ERROR(runCmd(args(), out_, err_), "spec: id is required");
  writeAll(root_ / "spec.json", kLookupSpec);
  EXPECT_ERROR(runCmd(args({"--runlog", path("nodir/run.jsonl")}), out_, err_),
               "creating run-log: open " + path("nodir/run.jsonl") + ": no such file or directory");
  // The run log is opened before the output directory is made, so even the last failure leaves no
  // trace of it.
  EXPECT_FALSE(fs::exists(root_ / "out"));
  EXPECT_EQ(out_.str(), "");
}

TEST_F(RunCmdTest, EmptyInputGivesZeroSummaryAndHeaderOnlyReport) {
  writeAll(root_ / "spec.json", kLookupSpec);
  // A worker count of 0 is accepted, and the report is still written, with its header alone, when
  // there is nothing to flag.
  ASSERT_OK(runCmd(args({"--flagged-report", path("flagged.csv"), "--workers", "0"}), out_, err_));
  EXPECT_EQ(err_.str(),
            "processed 0 input file(s): 0 output(s) ok, 0 failed; 0 record(s) unrouted\n"
            "flagged report: 0 unmapped name(s), 0 unrouted record(s) -> " +
                path("flagged.csv") + "\n");
  EXPECT_EQ(readAll(root_ / "flagged.csv"), "category,value,count,reason\n");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(RunCmdTest, RunLogGoesToStdoutUnlessAFileIsGiven) {
  writeAll(root_ / "spec.json", kLookupSpec);
  // Ann's row has flag H and is written; Bob's has N and matches no output, which gives the one
  // unrouted record in the summary.
  writeAll(root_ / "in" / "a.csv", "name,flag\nAnn,H\nBob,N\n");
  ASSERT_OK(runCmd(args(), out_, err_));
  const std::string stdout_text = out_.str();
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(stdout_text.rfind(R"({"input_file":"a.csv",)", 0), 0u) << stdout_text;
  EXPECT_EQ(std::count(stdout_text.begin(), stdout_text.end(), '\n'), 1);
  EXPECT_EQ(err_.str(),
            "processed 1 input file(s): 1 output(s) ok, 0 failed; 1 record(s) unrouted\n");

  // An existing run log is replaced, and the file gets rw-rw-rw- less the umask.
  writeAll(root_ / "run.jsonl", std::string(10000, 'x'));
  // The first run moved the input to the archive; it is put back so that the second run has a file
  // to process.
  fs::rename(root_ / "archive" / "a.csv", root_ / "in" / "a.csv");
  std::ostringstream out, err;
  ASSERT_OK(runCmd(args({"--runlog", path("run.jsonl")}), out, err));
  EXPECT_EQ(out.str(), "");
  const std::string log = readAll(root_ / "run.jsonl");
  // Starting with the new record shows that the 10000 old bytes were replaced and not appended to.
  EXPECT_EQ(log.rfind(R"({"input_file":"a.csv",)", 0), 0u);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);

  // The file must not exist beforehand, because permissions are set from the requested mode only
  // on creation. Removing an absent file is no error here.
  fs::remove(root_ / "fresh.jsonl");
  fs::rename(root_ / "archive" / "a.csv", root_ / "in" / "a.csv");
  ASSERT_OK(runCmd(args({"--runlog", path("fresh.jsonl")}), out, err));
  struct stat st {};
  ASSERT_EQ(::stat(path("fresh.jsonl").c_str(), &st), 0);
  // The umask can be read only by setting it, so it is set to 0 and restored at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a umask of 022, for example, 0666 becomes 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(RunCmdTest, FlaggedReportQuotesNamesAndCountsUnrouted) {
  writeAll(root_ / "spec.json", kLookupSpec);
  // "Smith, J" is counted twice although its second row has flag N, so names are recorded before
  // the output filter is applied. Ann is in the table and is not reported. The other two names
  // come out in sorted order, not input order: "Say" precedes "Smith".
  writeAll(root_ / "in" / "a.csv",
           "name,flag\n\"Smith, J\",H\n\"Say \"\"hi\"\"\",H\nAnn,H\n\"Smith, J\",N\n");
  ASSERT_OK(runCmd(args({"--flagged-report", path("flagged.csv")}), out_, err_));
  EXPECT_EQ(readAll(root_ / "flagged.csv"),
            "category,value,count,reason\n"
            "unmapped_name,\"Say \"\"hi\"\"\",1,no crosswalk entry (passed through unchanged)\n"
            "unmapped_name,\"Smith, J\",2,no crosswalk entry (passed through unchanged)\n"
            "unrouted_record,,1,matched no output filter\n");
  EXPECT_EQ(err_.str(),
            "processed 1 input file(s): 1 output(s) ok, 0 failed; 1 record(s) unrouted\n"
            "flagged report: 2 unmapped name(s), 1 unrouted record(s) -> " +
                path("flagged.csv") + "\n");
}

TEST_F(RunCmdTest, FailedFilesComeAfterSummaryAndReport) {
  writeAll(root_ / "spec.json", R"({"id":"t","version":"1","source":{"format":"csv"},
    "outputs":[{"name":"a","target":{"format":"csv","columns":[{"name":"x"}]}},
               {"name":"b","target":{"format":"json","columns":[{"name":"x"}]}}]})");
  // Files 1 and 3 hold an unterminated quote and fail. Files 0, 2 and 4 are good and go to two
  // outputs apiece, which makes 3 x 2 = 6 outputs ok and 2 failed.
  for (int i = 0; i < 5; ++i) {
    writeAll(root_ / "in" / (std::to_string(i) + ".csv"), i % 2 ? "x\n\"" : "x\n1\n");
  }
  EXPECT_ERROR(runCmd(args({"--error", path("err")}), out_, err_), "2 file(s) failed; see run-log");
  EXPECT_EQ(err_.str(),
            "processed 5 input file(s): 6 output(s) ok, 2 failed; 0 record(s) unrouted\n");
}

// Both problems happen in one run: the input has an unterminated quote, and the report path is a
// directory, which cannot be opened for writing. The report error is the one returned, while the
// summary has already been written and the report's own line is absent.
TEST_F(RunCmdTest, FlaggedReportWriteFailureWinsOverFailedFiles) {
  writeAll(root_ / "spec.json", kLookupSpec);
  writeAll(root_ / "in" / "bad.csv", "name\n\"");
  fs::create_directories(root_ / "report-dir");
  EXPECT_ERROR(runCmd(args({"--flagged-report", path("report-dir")}), out_, err_),
               "writing flagged report: open " + path("report-dir") + ": is a directory");
  EXPECT_EQ(err_.str(),
            "processed 1 input file(s): 0 output(s) ok, 1 failed; 0 record(s) unrouted\n");
}

// A field is wrapped in quotes, with inner quotes doubled, only when it holds a comma, a quote or
// a line feed. A lone carriage return stays bare.
TEST(CsvFieldTest, QuotesOnlyCommaQuoteAndLineFeed) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},       {"", ""},
      {"a,b", "\"a,b\""},       {"say \"x\"", "\"say \"\"x\"\"\""},
      {"l1\nl2", "\"l1\nl2\""}, {"cr\ronly", "cr\ronly"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(csvField(in), want) << in;
}

TEST(FlaggedReportCSVTest, EmptyRecorderAndNoUnroutedIsTheHeaderAlone) {
  auto rec = transform::NewUnmatchedRecorder();
  EXPECT_EQ(FlaggedReportCSV(*rec, 0), "category,value,count,reason\n");
  // The unrouted row depends on the count alone: it appears with no unmatched names recorded, and
  // its value column is left empty.
  EXPECT_EQ(FlaggedReportCSV(*rec, 3),
            "category,value,count,reason\nunrouted_record,,3,matched no output filter\n");
}

}  // namespace
}  // namespace corvane::cli
