#include "runlog/writer.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "testing/expect.h"

namespace corvane::runlog {
namespace {

Record recordFor(const std::string& input, std::size_t warnings) {
  Record r;
  r.InputFile = input;
  r.SpecID = "s";
  r.SpecVersion = "1";
  r.StartedAt = r.EndedAt = Time{std::chrono::system_clock::time_point(), 0};
  // Long lines make a torn write likely if appends were not serialised.
  r.Warnings.assign(warnings, std::string(200, 'w'));
  return r;
}

TEST(WriterTest, ConcurrentAppendsGiveWholeLines) {
  std::ostringstream out;
  Writer w(out);
  constexpr int kThreads = 8;
  constexpr int kPerThread = 250;
  std::vector<std::thread> threads;
  std::set<std::string> want;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      want.insert(*Marshal(recordFor(std::to_string(t) + "-" + std::to_string(i), 1 + i % 7)));
    }
    threads.emplace_back([&w, t] {
      for (int i = 0; i < kPerThread; ++i) {
        EXPECT_OK(w.Append(recordFor(std::to_string(t) + "-" + std::to_string(i), 1 + i % 7)));
      }
    });
  }
  for (auto& th : threads) th.join();

  std::istringstream in(out.str());
  std::set<std::string> got;
  for (std::string line; std::getline(in, line);) got.insert(line + "\n");
  EXPECT_EQ(got, want);
}

TEST(WriterTest, FailedStreamReportsTheRecord) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  Writer w(out);
  EXPECT_ERROR(w.Append(recordFor("x.csv", 0)),
               "runlog: writing record for \"x.csv\": write failed");
}

}  // namespace
}  // namespace corvane::runlog
