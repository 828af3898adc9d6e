// Several corvane processes on one input directory, and the watch command, driven as processes.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/files.h"
#include "testing/process.h"
#include "testing/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using corvane::testfiles::readAll;
using corvane::testfiles::writeAll;
using corvane::testprocess::startCorvane;
using corvane::testprocess::waitStatus;

// With a single output, each conversion writes one run-log line, so the number of lines for an
// input is the number of times it was converted. The output's name goes into the file name:
// f0007.csv becomes f0007-o.csv.
constexpr const char* kSpec = R"({"id": "hf", "version": "1", "source": {"format": "csv"},
  "outputs": [{"name": "o", "target": {"format": "csv", "columns": [{"name": "id"}]}}]})";

// The names in `dir` that are not hidden, sorted.
std::vector<std::string> visible(const fs::path& dir) {
  std::vector<std::string> out;
  // With an error code the iterator does not throw when the directory cannot be opened but equals
  // the end iterator, so a directory that does not exist yet gives an empty list.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename();
    // Leaves out .corvane-claims, which stays in the input directory after a run. That is why the
    // tests can expect a drained inbox to be empty.
    if (name[0] != '.') out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// input_file -> number of run-log lines naming it, over all `logs`.
std::map<std::string, int> linesPerInput(const std::vector<fs::path>& logs) {
  std::map<std::string, int> count;
  for (const fs::path& log : logs) {
    std::istringstream in(readAll(log));
    for (std::string line; std::getline(in, line);) {
      const std::string key = R"({"input_file":")";
      EXPECT_EQ(line.rfind(key, 0), 0u) << line;
      // A failed conversion is reported here, so the tests that use this helper also check that no
      // input failed.
      EXPECT_EQ(line.find(R"("status":"failed")"), std::string::npos) << line;
      // The key is 15 characters long, so the name starts at 15 and runs to the next quote. For
      // f0007.csv that quote is at 24, and 24 - 15 gives the 9 characters of the name. A name not
      // seen before starts at 0.
      count[line.substr(key.size(), line.find('"', key.size()) - key.size())]++;
    }
  }
  return count;
}

// Polls `done` every 10 ms for at most `limit`.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 10s) {
  // The steady clock keeps the limit right even if the system time is changed. The sleep is the
  // loop's step, so a condition that already holds returns at once.
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(10ms)) {
    if (done()) return true;
  }
  // One last look after the deadline, so that a condition met during the final sleep still counts.
  return done();
}

// Gives each test its own tree and spec, and starts corvane as separate processes. Starting does
// not wait: a test has to call waitStatus on the pid before it relies on final counts or on
// complete output files.
class HotFolderE2ETest : public ::testing::Test {
 protected:
  void SetUp() override { writeAll(root_ / "spec.json", kSpec); }

  std::string p(const std::string& rel) const { return tree_.path(rel); }

  void fillInbox(int files) {
    for (int i = 0; i < files; ++i) {
      // Each file holds its own number, so f0007.csv has the single row 7. A test can therefore
      // tell whether an output came from the right input.
      writeAll(root_ / "in" / fmt::format("f{:04}.csv", i), "id\n" + std::to_string(i) + "\n");
    }
  }

  // `command` with the directories and run log `log`, then `extra`.
  std::vector<std::string> args(const std::string& command, const std::string& log,
                                std::vector<std::string> extra = {}) const {
    // The command has to come first, since the program chooses what to do by its first word.
    std::vector<std::string> a = {command,       "--spec",    p("spec.json"), "--in",
                                  p("in"),       "--out",     p("out"),       "--archive",
                                  p("archive"),  "--runlog",  p(log)};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }

  pid_t start(const std::vector<std::string>& a, const std::string& name) {
    return startCorvane(a, p(name + ".out"), p(name + ".err"));
  }

  // Starts `n` runs over the inbox with two workers each, run i logging to run<i>.jsonl (its
  // streams in run<i>.out and run<i>.err); returns their pids and puts the logs in `logs`.
  std::vector<pid_t> startRuns(int n, std::vector<fs::path>& logs) {
    // A run replaces its log file at the start, so runs that work side by side need one log each.
    // pids and logs share their index, which lets a test kill process 0 and look at log 0.
    std::vector<pid_t> pids;
    for (int i = 0; i < n; ++i) {
      const std::string log = fmt::format("run{}.jsonl", i);
      pids.push_back(start(args("run", log, {"--workers", "2"}), fmt::format("run{}", i)));
      logs.push_back(root_ / log);
    }
    return pids;
  }

  const corvane::testfiles::TempTree tree_{"e2e-hf-"};
  const fs::path root_ = tree_.root();
};

// Eight workers in four processes compete for the same 2000 files. All four must have ended before
// the logs and directories are counted.
TEST_F(HotFolderE2ETest, FourProcessesOverOneInboxConvertEachFileOnce) {
  constexpr int kFiles = 2000;
  fillInbox(kFiles);
  std::vector<fs::path> logs;
  const std::vector<pid_t> pids = startRuns(4, logs);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(waitStatus(pids[i]), 0) << readAll(p(fmt::format("run{}.err", i)));
  }
  const auto lines = linesPerInput(logs);
  // The size shows that no input was missed, and the loop below that none was converted twice.
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kFiles));
  for (const auto& [input, n] : lines) EXPECT_EQ(n, 1) << input;
  EXPECT_EQ(visible(root_ / "archive").size(), static_cast<std::size_t>(kFiles));  // none numbered
  EXPECT_EQ(visible(root_ / "out").size(), static_cast<std::size_t>(kFiles));
  EXPECT_TRUE(visible(root_ / "in").empty());
  // Claims are locks: the claims directory holds the lock file alone.
  EXPECT_EQ(visible(root_ / "in" / ".corvane-claims"), std::vector<std::string>{"names.lock"});
}

// The other three runs must end normally despite the kill, and one more run must then complete the
// set. Outputs and archive have to be complete at the end, while a few inputs may show up twice in
// the logs.
TEST_F(HotFolderE2ETest, AProcessKilledMidRunLeavesNothingAPlainRunCannotFinish) {
  constexpr int kFiles = 2000;
  fillInbox(kFiles);
  std::vector<fs::path> logs;
  const std::vector<pid_t> pids = startRuns(4, logs);
  // Over 1000 bytes of log mean that process 0 has finished several files and is in the middle of
  // its work. Without this wait the kill could come before it had claimed anything.
  ASSERT_TRUE(eventually([&] { return readAll(logs[0]).size() > 1000; }));
  ::kill(pids[0], SIGKILL);
  // waitStatus reports death by a signal as the negated signal number, so this also proves that
  // the process had not already ended by itself.
  EXPECT_EQ(waitStatus(pids[0]), -SIGKILL);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(waitStatus(pids[i]), 0) << readAll(p(fmt::format("run{}.err", i)));
  // The killed process's claims went with it: a plain run finishes whatever it left.
  EXPECT_EQ(waitStatus(start(args("run", "after.jsonl"), "after")), 0) << readAll(p("after.err"));
  logs.push_back(root_ / "after.jsonl");

  const auto lines = linesPerInput(logs);
  int twice = 0;
  // Counts inputs with more than one line, not the surplus lines.
  for (const auto& [input, n] : lines) twice += n > 1 ? 1 : 0;
  // Two is the number of workers given to each run. A file can be logged and not yet archived when
  // the kill comes, and is then converted again by another run.
  EXPECT_LE(twice, 2);  // at most the killed process's files in work
  std::set<std::string> outputs;
  for (const std::string& name : visible(root_ / "out")) outputs.insert(name);
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(outputs.count(fmt::format("f{:04}-o.csv", i)), 1u) << i;
    // Compares the content too, because an output cut short by the kill would still have the right
    // name.
    EXPECT_EQ(readAll(root_ / "out" / fmt::format("f{:04}-o.csv", i)), "id\n" + std::to_string(i) + "\n");
  }
  EXPECT_EQ(visible(root_ / "archive").size(), static_cast<std::size_t>(kFiles));
  EXPECT_TRUE(visible(root_ / "in").empty());
}

TEST_F(HotFolderE2ETest, RunStopsGracefullyOnSigterm) {
  fillInbox(400);
  // One worker over 400 files leaves plenty to do when the first log line appears, so the signal
  // arrives before the inbox is empty.
  const pid_t pid = start(args("run", "run.jsonl", {"--workers", "1"}), "run");
  ASSERT_TRUE(eventually([&] { return !readAll(p("run.jsonl")).empty(); }));
  ::kill(pid, SIGTERM);
  // A run that is stopped with files left over ends with 1, whereas the watch command ends with 0
  // on the same signal.
  EXPECT_EQ(waitStatus(pid), 1);
  const std::size_t left = visible(root_ / "in").size();
  const std::size_t done = visible(root_ / "archive").size();
  EXPECT_GT(left, 0u);
  // Read after the process has ended, the two counts must add up to all 400. A smaller sum would
  // mean a lost file, a larger one a file in both places.
  EXPECT_EQ(left + done, 400u);
  EXPECT_EQ(visible(root_ / "out").size(), done);
  const std::string err = readAll(p("run.err"));
  // done stands for inputs and outputs alike, because the spec has one output per input.
  EXPECT_NE(err.find(fmt::format("processed {} input file(s): {} output(s) ok, 0 failed;", done, done)),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(fmt::format("corvane: interrupted by SIGTERM: {} file(s) left in the input directory\n",
                         left)),
            std::string::npos)
      << err;
}

TEST_F(HotFolderE2ETest, WatchTakesDroppedFilesReopensItsLogAndDrainsOnSigterm) {
  writeAll(root_ / "in" / "early.csv", "id\n1\n");
  // A short age keeps the test quick while a file must still lie unchanged for a moment before it
  // is taken.
  const pid_t pid = start(args("watch", "watch.jsonl", {"--min-age", "200ms"}), "watch");
  ASSERT_TRUE(eventually([&] { return fs::exists(root_ / "out" / "early-o.csv"); }));
  writeAll(root_ / "in" / "upload.csv.part", "id\n2\n");
  // A rename within one directory is atomic, so the watcher sees the whole file appear under its
  // final name and not a half-written one.
  fs::rename(root_ / "in" / "upload.csv.part", root_ / "in" / "dropped.csv");
  ASSERT_TRUE(eventually([&] { return fs::exists(root_ / "out" / "dropped-o.csv"); }));
  EXPECT_EQ(readAll(root_ / "out" / "dropped-o.csv"), "id\n2\n");

  // Renaming does not affect a file that is already open, so the process would go on writing to
  // watch.jsonl.1 until SIGHUP makes it open the old name again.
  fs::rename(root_ / "watch.jsonl", root_ / "watch.jsonl.1");  // as logrotate does
  ::kill(pid, SIGHUP);
  // The new log has to exist before late.csv is dropped. Otherwise its line could still go to the
  // rotated log, and the two comparisons below would fail.
  ASSERT_TRUE(eventually([&] { return fs::exists(root_ / "watch.jsonl"); }));
  writeAll(root_ / "in" / "late.csv", "id\n3\n");
  // Waits for the log line rather than the output file, since the line is what is checked after
  // the signal.
  ASSERT_TRUE(eventually([&] { return !readAll(root_ / "watch.jsonl").empty(); }));
  ::kill(pid, SIGTERM);
  EXPECT_EQ(waitStatus(pid), 0) << readAll(p("watch.err"));

  EXPECT_EQ(linesPerInput({root_ / "watch.jsonl.1"}),
            (std::map<std::string, int>{{"dropped.csv", 1}, {"early.csv", 1}}));
  EXPECT_EQ(linesPerInput({root_ / "watch.jsonl"}), (std::map<std::string, int>{{"late.csv", 1}}));
  EXPECT_EQ(visible(root_ / "archive"),
            (std::vector<std::string>{"dropped.csv", "early.csv", "late.csv"}));
  // Each file is dropped only after the one before it has been converted, so three passes take one
  // file each. The exact comparison also means that a pass which takes nothing must print nothing.
  EXPECT_EQ(readAll(p("watch.err")),
            "processed 1 input file(s): 1 output(s) ok, 0 failed; 0 record(s) unrouted\n"
            "processed 1 input file(s): 1 output(s) ok, 0 failed; 0 record(s) unrouted\n"
            "processed 1 input file(s): 1 output(s) ok, 0 failed; 0 record(s) unrouted\n");
}

}  // namespace
