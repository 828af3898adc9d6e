// Drives the built corvane binary over temporary directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/files.h"
#include "testing/process.h"
#include "testing/temp_tree.h"

namespace {

namespace fs = std::filesystem;

using corvane::testfiles::readAll;
using corvane::testfiles::writeAll;

// Hidden names are included, so the claims directory shows up in listings of the input. A
// directory that does not exist yet gives an empty list, which the kill test needs while it polls
// the archive.
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// What is left of a finished process. status is the exit code, or the negated signal number if a
// signal ended it.
struct Exit {
  int status = -1;
  std::string out, err;
};

// Starts corvane with `args`, stdout and stderr going to files under `dir`.
pid_t start(const std::vector<std::string>& args, const fs::path& dir) {
  return corvane::testprocess::startCorvane(args, (dir / "stdout").string(),
                                            (dir / "stderr").string());
}

// Waits first and reads afterwards, so that the two files hold everything the process wrote.
Exit finish(pid_t pid, const fs::path& dir) {
  Exit x;
  x.status = corvane::testprocess::waitStatus(pid);
  x.out = readAll(dir / "stdout");
  x.err = readAll(dir / "stderr");
  return x;
}

class RunE2ETest : public ::testing::Test {
 protected:
  std::string p(const char* rel) const { return tree_.path(rel); }

  // Runs to the end before returning. Successive calls use the same two files under root_, and
  // finish has copied their text into the result before the next call begins.
  Exit corvane(std::vector<std::string> args) { return finish(start(args, root_), root_); }

  // `run` with the four required flags, then `extra`.
  Exit run(std::vector<std::string> extra = {}) {
    std::vector<std::string> a = {"run",   "--spec", p("spec.json"), "--in",      p("in"),
                                  "--out", p("out"), "--archive",    p("archive")};
    a.insert(a.end(), extra.begin(), extra.end());
    return corvane(a);
  }

  const corvane::testfiles::TempTree tree_{"e2e-"};
  const fs::path root_ = tree_.root();
};

// Each good input gives two outputs and so two run-log lines. The lookup knows only Ann and passes
// other names through unchanged, and the output high takes only rows whose flag is H.
constexpr const char* kTwoOutputs = R"({
  "id": "e2e", "version": "1", "source": {"format": "csv"},
  "mappings": [{"op": "lookup", "source": "name",
                "config": {"table": {"Ann": "ANN"}}}],
  "outputs": [
    {"name": "all", "target": {"format": "csv", "columns": [{"name": "id"}, {"name": "name"}]}},
    {"name": "high", "filter": {"field": "flag", "op": "eq", "value": "H"},
     "target": {"format": "json", "columns": [{"name": "id"}]}}]
})";

// Three good and two malformed files share a run, next to a hidden file and a subdirectory that
// must be left alone.
TEST_F(RunE2ETest, FiveFilesTwoFailingUnderTwoOutputs) {
  writeAll(root_ / "spec.json", kTwoOutputs);
  for (int i = 0; i < 5; ++i) {
    // Files 1 and 3 end inside an open quote, which makes them unreadable as CSV.
    writeAll(root_ / "in" / ("f" + std::to_string(i) + ".csv"),
             i == 1 || i == 3 ? "id,name\n\"open" : "id,name,flag\n1,Ann,H\n2,Bob,N\n");
  }
  writeAll(root_ / "in" / ".hidden.csv", "x");
  fs::create_directory(root_ / "in" / "sub");
  writeAll(root_ / "in" / "sub" / "deep.csv", "id\n1\n");

  // A worker count of 0 is accepted and the batch still completes.
  Exit x = run({"--error", p("error"), "--workers", "0"});
  EXPECT_EQ(x.status, 1);
  // Three good files with two outputs each make 6, and the two malformed ones are the failures.
  // The hidden and the nested file are not among the 5 inputs.
  EXPECT_EQ(x.err,
            "processed 5 input file(s): 6 output(s) ok, 2 failed; 0 record(s) unrouted\n"
            "corvane: 2 file(s) failed; see run-log\n");
  // Run-log lines (and nothing else) on stdout: one per output saved, one per failed file.
  std::istringstream lines(x.out);
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
  }
  // 6 lines for the saved outputs and 2 for the failed files.
  EXPECT_EQ(n, 8);
  EXPECT_EQ(names(root_ / "archive"), (std::vector<std::string>{"f0.csv", "f2.csv", "f4.csv"}));
  EXPECT_EQ(names(root_ / "error"), (std::vector<std::string>{"f1.csv", "f3.csv"}));
  // Both skipped entries are still in place, and the claims directory remains beside them.
  EXPECT_EQ(names(root_ / "in"), (std::vector<std::string>{".corvane-claims", ".hidden.csv", "sub"}));
  EXPECT_EQ(names(root_ / "in" / "sub"), (std::vector<std::string>{"deep.csv"}));
  EXPECT_EQ(readAll(root_ / "out" / "f0-all.csv"), "id,name\n1,ANN\n2,Bob\n");
}

TEST_F(RunE2ETest, EmptyInputDirSucceeds) {
  writeAll(root_ / "spec.json", kTwoOutputs);
  Exit x = run();
  EXPECT_EQ(x.status, 0);
  EXPECT_EQ(x.out, "");
  EXPECT_EQ(x.err, "processed 0 input file(s): 0 output(s) ok, 0 failed; 0 record(s) unrouted\n");
  // The directories are created even though there is nothing to put in them.
  EXPECT_TRUE(fs::is_directory(root_ / "out"));
  EXPECT_TRUE(fs::is_directory(root_ / "archive"));
}

TEST_F(RunE2ETest, RunLogFileIsReplacedAndFlaggedReportQuotes) {
  writeAll(root_ / "spec.json", kTwoOutputs);
  // The comma in the first name and the quotes in the second force quoting, both when the input is
  // read and when the report is written.
  writeAll(root_ / "in" / "a.csv", "id,name,flag\n1,\"Smith, J\",H\n2,\"O\"\"Neil\",N\n3,Ann,H\n");
  writeAll(root_ / "run.jsonl", "old line that must go\nand another\n");
  Exit x = run({"--runlog", p("run.jsonl"), "--flagged-report", p("flagged.csv")});
  EXPECT_EQ(x.status, 0) << x.err;
  EXPECT_EQ(x.out, "");
  const std::string log = readAll(root_ / "run.jsonl");
  EXPECT_EQ(log.find("old line"), std::string::npos);
  // One input with two outputs gives two lines, and the old content is gone.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
  // Ann is missing because the lookup has an entry for her. O"Neil comes before Smith although the
  // input has them the other way round, so the report does not follow the order of the rows.
  EXPECT_EQ(readAll(root_ / "flagged.csv"),
            "category,value,count,reason\n"
            "unmapped_name,\"O\"\"Neil\",1,no crosswalk entry (passed through unchanged)\n"
            "unmapped_name,\"Smith, J\",1,no crosswalk entry (passed through unchanged)\n");
  EXPECT_EQ(x.err,
            "processed 1 input file(s): 2 output(s) ok, 0 failed; 0 record(s) unrouted\n"
            "flagged report: 2 unmapped name(s), 0 unrouted record(s) -> " +
                p("flagged.csv") + "\n");
}

TEST_F(RunE2ETest, FlagErrorsPrintTheListingThenThePrefixedError) {
  Exit x = corvane({"run", "--workers", "lots"});
  EXPECT_EQ(x.status, 1);
  EXPECT_EQ(x.out, "");
  const std::string first = "invalid value \"lots\" for flag -workers: parse error\n";
  // The error is expected twice: bare at the very top, before the flag listing, and again as the
  // last line with the program's prefix.
  EXPECT_EQ(x.err.substr(0, first.size()), first);
  EXPECT_NE(x.err.find("\nUsage of run:\n  -archive string\n    \tarchive directory\n"),
            std::string::npos);
  const std::string last =
      "    \tworker-pool size (default 4)\n"
      "corvane: invalid value \"lots\" for flag -workers: parse error\n";
  EXPECT_EQ(x.err.substr(x.err.size() - last.size()), last);

  x = corvane({"run", "--help"});
  EXPECT_EQ(x.status, 1);
  // The numbers are text lengths: 14 characters for the usage heading with its line break, and 30
  // for the closing error line. Help for run counts as a failure, unlike help for watch.
  EXPECT_EQ(x.err.substr(0, 14), "Usage of run:\n");
  EXPECT_EQ(x.err.substr(x.err.size() - 30), "corvane: flag: help requested\n");

  // The first word that is not a flag ends the parsing. The flags after "extra" are therefore not
  // read, and all four are reported as missing.
  x = corvane({"run", "extra", "--spec", "s.json", "--in", "i", "--out", "o", "--archive", "a"});
  EXPECT_EQ(x.status, 1);
  EXPECT_EQ(x.err, "corvane: missing required flags: [--spec --in --out --archive]\n");
}

// Kills the process in the middle of a large batch: every original must afterwards be whole in
// the input, archive or error directory.
TEST_F(RunE2ETest, KilledMidRunLosesNoOriginal) {
  writeAll(root_ / "spec.json", kTwoOutputs);
  std::map<std::string, std::string> originals;
  for (int i = 0; i < 3000; ++i) {
    std::string body = "id,name,flag\n";
    // The ids start at i * 100, so file 2 has 200 to 239 and no two files have the same content. A
    // file stored under the wrong name would be noticed.
    for (int r = 0; r < 40; ++r)
      body += std::to_string(i * 100 + r) + ",Name " + std::to_string(r) + ",H\n";
    // Every seventh file is malformed, so that the error directory is in use as well when the kill
    // comes.
    if (i % 7 == 0) body += "\"broken";
    const std::string name = "f" + std::to_string(i) + ".csv";
    writeAll(root_ / "in" / name, body);
    originals[name] = body;
  }
  pid_t pid =
      start({"run", "--spec", p("spec.json"), "--in", p("in"), "--out", p("out"), "--archive",
             p("archive"), "--error", p("error"), "--runlog", p("run.jsonl"), "--workers", "4"},
            root_);
  // Wait until some files are done, then kill without warning.
  for (int waited = 0; waited < 20000 && names(root_ / "archive").size() < 300; waited += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  Exit x = finish(pid, root_);
  EXPECT_EQ(x.status, -SIGKILL) << "the batch ended before it could be killed";

  std::size_t found = 0;
  for (const auto& [name, body] : originals) {
    int places = 0;
    for (const char* dir : {"in", "archive", "error"}) {
      const fs::path f = root_ / dir / name;
      if (fs::exists(f)) {
        ++places;
        EXPECT_EQ(readAll(f), body) << dir << "/" << name;
      }
    }
    // Exactly one place is allowed: 0 would be a lost original and 2 a copy left behind by an
    // unfinished move.
    EXPECT_EQ(places, 1) << name;
    found += places > 0;
  }
  EXPECT_EQ(found, originals.size());
  // The run log holds whole lines only (the last may be missing, never torn).
  const std::string log = readAll(root_ / "run.jsonl");
  // A torn last line would lack its line break. An empty log is accepted too.
  EXPECT_TRUE(log.empty() || log.back() == '\n');
}

// Standard output is a pipe whose reader is gone and no --runlog is given: the run-log lines
// cannot be written, yet every file is converted and archived and the summary is printed.
TEST_F(RunE2ETest, ClosedStdoutPipeDoesNotStopTheRun) {
  writeAll(root_ / "spec.json", kTwoOutputs);
  for (int i = 0; i < 6; ++i) {
    writeAll(root_ / "in" / ("f" + std::to_string(i) + ".csv"), "id,name,flag\n1,Ann,H\n");
  }
  int fds[2];
  // The read end is closed before the fork, so neither process holds it and the very first write
  // to the pipe already fails.
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const std::string err = p("stderr");
  const std::vector<std::string> args = {"run", "--spec", p("spec.json"), "--in", p("in"),
                                         "--out", p("out"), "--archive", p("archive"),
                                         "--workers", "1"};
  // The child is started by hand because the start helper sends standard output to a file, and
  // this test needs a pipe there.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts it
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fds[1], 1);
    ::dup2(e, 2);
    // execv wants pointers to non-const characters. They point into the strings of args, which
    // stay alive until the program is replaced.
    std::vector<char*> argv{const_cast<char*>(CORVANE_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    ::execv(CORVANE_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  // SIGPIPE was set back to its default, which ends a process. Only a program that deals with the
  // signal itself gets as far as a normal exit.
  ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  // Ann with flag H fits both outputs, so 6 files give 12. The lost log lines are not counted as
  // failures.
  EXPECT_EQ(readAll(err),
            "processed 6 input file(s): 12 output(s) ok, 0 failed; 0 record(s) unrouted\n");
  EXPECT_EQ(names(root_ / "archive").size(), 6u);
}

}  // namespace
