/*
 * Calls the watch command inside the test process and checks its help, its refusal of bad settings
 * and what a single pass does to the files. The fixture gives each test its own directory tree
 * with a spec, and args builds the flags that point into it. Tests that get as far as a pass use
 * --once, so that the call returns by itself. Only the help test goes through Main.
 */
#include "cli/watch_cmd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/main.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/temp_tree.h"
#include "testing/unprivileged.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using testfiles::readAll;
using testfiles::writeAll;

TEST(WatchCmdTest, HelpGoesToStdoutAndSucceeds) {
  std::ostringstream out, err;
  EXPECT_OK(Main({"watch", "-h"}, out, err));
  EXPECT_EQ(err.str(), "");
  const std::string text = out.str();
  // rfind with position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(text.rfind("corvane watch: ", 0), 0u) << text;
  EXPECT_NE(text.find("\nUsage of watch:\n  -archive string\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  -once\n    \tone pass over the files that are ready, then exit\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n  -min-age string\n    \ttake a file only once it has not changed for "
                      "this long (ms, s, m or h) (default 5s)\n"),
            std::string::npos);
}

class WatchOnceTest : public ::testing::Test {
 protected:
  // The output is named o, which is where the -o in a-o.csv comes from: input a.csv becomes
  // out/a-o.csv.
  void SetUp() override {
    writeAll(root_ / "spec.json", R"({"id": "w", "version": "1", "source": {"format": "csv"},
      "outputs": [{"name": "o", "target": {"format": "csv", "columns": [{"name": "id"}]}}]})");
  }
  // Supplies the flags common to the tests, so that each test adds only the ones it is about.
  std::vector<std::string> args(std::vector<std::string> extra) const {
    std::vector<std::string> a = {"--spec", (root_ / "spec.json").string(), "--in",
                                  (root_ / "in").string(), "--out", (root_ / "out").string(),
                                  "--archive", (root_ / "archive").string(), "--runlog",
                                  (root_ / "log.jsonl").string()};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }

  // One tree per test: ctest runs the tests of this fixture side by side.
  const testfiles::TempTree tree_{"watch-once-"};
  // Must stay below tree_, because members are initialised in the order they are declared and this
  // one reads tree_.
  const fs::path root_ = tree_.root();
};

// One value has no unit and the other an unknown one. Neither call passes --once, so both return
// only because the value is refused before watching begins.
TEST_F(WatchOnceTest, BadDurationsAreReportedBeforeAnythingIsTouched) {
  std::ostringstream out, err;
  EXPECT_ERROR(watchCmd(args({"--min-age", "5"}), out, err),
               "watch: --min-age: invalid duration \"5\" (a number with ms, s, m or h, such as 5s)");
  EXPECT_ERROR(watchCmd(args({"--poll", "1x"}), out, err),
               "watch: --poll: invalid duration \"1x\" (a number with ms, s, m or h, such as 5s)");
  // The output directory would be the first trace of a run that had started.
  EXPECT_FALSE(fs::exists(root_ / "out"));
}

TEST_F(WatchOnceTest, ReadOnlyInputDirStopsBeforeAnyFileIsClaimed) {
  writeAll(root_ / "in" / "a.csv", "id\n1\n");
  fs::permissions(root_, fs::perms::all);  // the run log may be made there
  fs::permissions(root_ / "in",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Permission bits do not hold back the superuser, so if the tests run as root the directory
  // would still be writable. The child gives up that privilege first.
  EXPECT_EQ(testfiles::inUnprivilegedChild([&] {
              std::ostringstream out, err;
              auto st = watchCmd(args({"--once", "--min-age", "0s"}), out, err);
              // A watch that succeeds yields the word "watched", which cannot equal the expected
              // message, so the comparison fails with a readable text.
              return st ? "watched" : st.error().message();
            }),
            "runner: input dir \"" + (root_ / "in").string() +
                "\" is not writable: originals could not be archived");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(root_ / "in")) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"a.csv"});  // no claims directory either
}

TEST_F(WatchOnceTest, OncePassTakesSettledFilesAndAppendsToTheLog) {
  writeAll(root_ / "log.jsonl", "earlier line\n");
  writeAll(root_ / "in" / "a.csv", "id\n1\n");
  writeAll(root_ / "in" / "b.csv.part", "id\n2\n");
  std::ostringstream out, err;
  // An age of 0s lets the pass take a file written a moment ago, so the test need not sleep.
  EXPECT_OK(watchCmd(args({"--once", "--min-age", "0s"}), out, err));
  // The count is 1 although two files lie in the input: the .part file is neither taken nor
  // counted.
  EXPECT_EQ(err.str(), "processed 1 input file(s): 1 output(s) ok, 0 failed; 0 record(s) unrouted\n");
  EXPECT_EQ(readAll(root_ / "out" / "a-o.csv"), "id\n1\n");
  EXPECT_TRUE(fs::exists(root_ / "in" / "b.csv.part"));
  const std::string log = readAll(root_ / "log.jsonl");
  // The old line must still come first, directly followed by the new one. The watch command
  // appends to its log, where the run command replaces it.
  EXPECT_EQ(log.rfind("earlier line\n{\"input_file\":\"a.csv\"", 0), 0u) << log;

  // A file younger than --min-age waits for a later pass.
  writeAll(root_ / "in" / "c.csv", "id\n3\n");
  // New streams keep the first summary out of the comparison below.
  std::ostringstream out2, err2;
  EXPECT_OK(watchCmd(args({"--once", "--min-age", "1h"}), out2, err2));
  EXPECT_EQ(err2.str(), "processed 0 input file(s): 0 output(s) ok, 0 failed; 0 record(s) unrouted\n");
  EXPECT_TRUE(fs::exists(root_ / "in" / "c.csv"));
}

}  // namespace
}  // namespace corvane::cli
