/*
 * Runs several threads against one Writer over a string stream, and one append against a stream
 * that has already failed. The threads are joined before the stream's text is read, and the text
 * is then split into lines to see that records stay whole and that the lines of one AppendAll call
 * stay next to each other.
 */
#include "runlog/writer.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "testing/expect.h"

namespace corvane::runlog {
namespace {

// Both times are the fixed epoch, so equal arguments give equal bytes and a test can marshal the
// expected line separately from the append.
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
      // The thread and loop numbers make each input unique, giving 8 * 250 = 2000 different lines.
      // They are kept in a set because the order in which threads append is not fixed.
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
  // getline drops the newline that Marshal ends a record with, so it is put back before comparing.
  for (std::string line; std::getline(in, line);) got.insert(line + "\n");
  EXPECT_EQ(got, want);
}

// The input file a line names.
std::string inputOf(const std::string& line) {
  const std::string key = "\"input_file\":\"";
  // The line must contain the key, and the name must hold no quote, as the next quote ends it.
  const std::size_t from = line.find(key) + key.size();
  return line.substr(from, line.find('"', from) - from);
}

TEST(WriterTest, ConcurrentAppendAllKeepsEachCallsLinesTogether) {
  std::ostringstream out;
  Writer w(out);
  constexpr int kThreads = 4;
  constexpr int kCalls = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&w, t] {
      for (int i = 0; i < kCalls; ++i) {
        const std::string input = std::to_string(t) + "-" + std::to_string(i);
        // The two records share an input but usually differ in length, and the shared input is
        // what identifies the pair later.
        const Record recs[] = {recordFor(input, 1 + i % 5), recordFor(input, 2)};
        EXPECT_OK(w.AppendAll(recs));
      }
    });
  }
  for (auto& th : threads) th.join();

  // Lines come in pairs of one input each.
  std::istringstream in(out.str());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // 2 * 4 * 100 gives 800 lines; checking this first keeps lines[i + 1] in range below.
  ASSERT_EQ(lines.size(), std::size_t{2 * kThreads * kCalls});
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    EXPECT_EQ(inputOf(lines[i]), inputOf(lines[i + 1])) << "line " << i;
  }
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
