// Progress for people: when standard error is a terminal, a run shows one self-updating line
// (files done of total, failed, files per second, time left) and, at the end, its first failed
// files with the first line of their error. When it is not a terminal nothing is added.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "runner/runner.h"

namespace corvane::cli {

// Whether `err` is the process's standard error and that is a terminal.
bool isTerminal(const std::ostream& err);

// Redraws the line on `err` from a thread of its own until Finish, which clears it. Nothing is
// drawn unless `enabled`. `err` and `progress` must outlive the object; nothing else may write
// to `err` meanwhile.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, const runner::Progress& progress, bool enabled);
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Finish();

 private:
  void draw(double seconds);

  std::ostream& err_;
  const runner::Progress& progress_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool finished_ = false;  // guarded by mu_
  std::thread thread_;
};

// "first failed file(s):" and up to `limit` lines "  <input>: <first line of its error>", in
// input order; empty when nothing failed.
std::string failedFilesText(const runner::Result& result, std::size_t limit);

}  // namespace corvane::cli
