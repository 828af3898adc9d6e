// The progress line: "\r" and the text, then "erase to end of line", every 200 ms. The rate is
// files finished over the time since the start; the time left is the files to go at that rate.
//
// Tested by tests/cli/progress_test.cc.
#include "cli/progress.h"

#include <unistd.h>

#include <chrono>
#include <iostream>

#include "util/error.h"

namespace corvane::cli {

bool isTerminal(const std::ostream& err) { return &err == &std::cerr && ::isatty(STDERR_FILENO); }

ProgressLine::ProgressLine(std::ostream& err, const runner::Progress& progress, bool enabled)
    : err_(err), progress_(progress) {
  if (!enabled) {
    finished_ = true;
    return;
  }
  thread_ = std::thread([this] {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mu_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return finished_; })) {
      draw(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  });
}

void ProgressLine::Finish() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (finished_ && !thread_.joinable()) return;
    finished_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
    err_ << "\r\x1b[K" << std::flush;
  }
}

void ProgressLine::draw(double seconds) {
  const std::int64_t total = progress_.total, done = progress_.done, failed = progress_.failed;
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  std::string left = "--";
  if (rate > 0) {
    const auto secs = static_cast<std::int64_t>(static_cast<double>(total - done) / rate + 0.5);
    left = secs >= 60 ? fmt::format("{}m{:02}s", secs / 60, secs % 60) : fmt::format("{}s", secs);
  }
  err_ << fmt::format("\r{} of {} file(s) done, {} failed, {:.1f} files/s, {} left\x1b[K", done,
                      total, failed, rate, left)
       << std::flush;
}

std::string failedFilesText(const runner::Result& result, std::size_t limit) {
  std::string out;
  std::size_t shown = 0;
  for (const runlog::Record& rec : result.Records) {
    if (rec.Status != runlog::Status::kFailed || shown == limit) continue;
    if (shown++ == 0) out += "first failed file(s):\n";
    out += fmt::format("  {}: {}\n", rec.InputFile, rec.Error.substr(0, rec.Error.find('\n')));
  }
  return out;
}

}  // namespace corvane::cli
