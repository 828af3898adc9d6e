/*
 * Checks the redrawn progress line and the short list of failed files, both by comparing exact
 * text.
 */
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace corvane::cli {
namespace {

TEST(ProgressLineTest, RedrawsOneLineAndClearsItAtTheEnd) {
  std::ostringstream err;
  runner::Progress progress;
  progress.total = 10;
  progress.done = 4;
  progress.failed = 1;
  // A string stream is no terminal, so drawing has to be switched on explicitly below.
  EXPECT_FALSE(isTerminal(err));
  {
    ProgressLine line(err, progress, /*enabled=*/true);
    // Leaves time for the line to be drawn before Finish clears it.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    line.Finish();
  }
  const std::string text = err.str();
  EXPECT_EQ(text.rfind("\r4 of 10 file(s) done, 1 failed, ", 0), 0u) << text;
  EXPECT_NE(text.find(" left\x1b[K"), std::string::npos) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // Carriage return plus the erase-to-end-of-line sequence, four bytes in all, leaves an empty
  // terminal line.
  EXPECT_EQ(text.substr(text.size() - 4), "\r\x1b[K");

  std::ostringstream quiet;
  { ProgressLine line(quiet, progress, /*enabled=*/false); }
  EXPECT_EQ(quiet.str(), "");
}

TEST(FailedFilesTextTest, FirstFailuresWithTheirFirstErrorLine) {
  runner::Result result;
  // b.csv succeeds and is passed over, so a limit of 2 yields a.csv and c.csv, while d.csv is cut
  // off.
  for (const char* name : {"a.csv", "b.csv", "c.csv", "d.csv"}) {
    runlog::Record rec;
    rec.InputFile = name;
    rec.Status = name[0] == 'b' ? runlog::Status::kOk : runlog::Status::kFailed;
    rec.Error = std::string("parsing input: bad ") + name + "\nsecond line";
    result.Records.push_back(rec);
  }
  EXPECT_EQ(failedFilesText(result, 2),
            "first failed file(s):\n"
            "  a.csv: parsing input: bad a.csv\n"
            "  c.csv: parsing input: bad c.csv\n");
  EXPECT_EQ(failedFilesText(runner::Result{}, 5), "");
}

}  // namespace
}  // namespace corvane::cli
