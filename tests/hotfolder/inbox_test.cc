/*
 * Runs an Inbox on a real temporary folder and checks which files it hands out and when. Rescan or
 * Wait lets the inbox notice files, TakeReady returns the paths that have settled, and Leave tells
 * it that taken files stay in the folder. Tests that depend on timing go through the fixture's
 * next, which alternates TakeReady and Wait up to a deadline; the others call Rescan and TakeReady
 * directly.
 */
#include "hotfolder/inbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/expect.h"
#include "testing/files.h"
#include "testing/temp_tree.h"

namespace corvane::hotfolder {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

class InboxTest : public ::testing::Test {
 protected:
  Inbox open(std::chrono::milliseconds min_age, bool continuous = true) {
    InboxOptions opts;
    opts.dir = (root_ / "in").string();
    // The clock file lies beside the watched folder, not in it, so it cannot turn up as an input.
    opts.clock_file = (root_ / ".clock").string();
    opts.min_age = min_age;
    opts.continuous = continuous;
    auto inbox = Inbox::Open(opts);
    EXPECT_TRUE(inbox.has_value()) << inbox.error().message();
    return std::move(*inbox);
  }

  // Waits (at most `limit`) until the inbox hands out something, and returns it.
  std::vector<std::string> next(Inbox& inbox, std::chrono::milliseconds limit = 3000ms) {
    const auto end = Steady::now() + limit;
    while (Steady::now() < end) {
      auto ready = inbox.TakeReady();
      EXPECT_TRUE(ready.has_value());
      if (!ready->empty()) return *ready;
      // Rounding up keeps a remainder below one millisecond from becoming a wait of 0 and a busy
      // loop.
      EXPECT_OK(inbox.Wait(-1, std::chrono::ceil<std::chrono::milliseconds>(end - Steady::now())));
    }
    return {};
  }

  std::string in(const std::string& name) const { return (root_ / "in" / name).string(); }

  // Must stay before root_, which is initialized from it.
  const testfiles::TempTree tree_{"inbox-"};
  const fs::path root_ = tree_.root();
};

TEST_F(InboxTest, AFileAppendedToIsTakenOnlyOnceItSettles) {
  Inbox inbox = open(400ms);
  ASSERT_OK(inbox.Rescan());
  Steady::time_point last_write;
  std::thread writer([&] {
    // The writes go on for over a second, longer than the minimum age of 400ms, but with gaps of
    // only about 100ms. Age counted from the first write would release the file too early.
    for (int i = 0; i < 12; ++i) {
      std::ofstream(in("growing.csv"), std::ios::app) << "row " << i << "\n";
      last_write = Steady::now();
      std::this_thread::sleep_for(100ms);
    }
  });
  const std::vector<std::string> got = next(inbox);
  const Steady::time_point taken = Steady::now();
  writer.join();
  ASSERT_EQ(got, std::vector<std::string>{in("growing.csv")});
  // last_write is shared with the writer thread without a lock, so it may be read only after the
  // join.
  EXPECT_GE(taken - last_write, 350ms);  // file times are kept to a few milliseconds
  // Rows 0 to 9 take 6 bytes each and rows 10 and 11 take 7, so 74 in all.
  EXPECT_EQ(testfiles::readAll(in("growing.csv")).size(), std::string("row 0\n").size() * 10 + 14);
}

TEST_F(InboxTest, TakesRenamedAndLinkedFilesButNotPartialNames) {
  Inbox inbox = open(0ms);
  testfiles::writeAll(root_ / "outside.csv", "x");
  testfiles::writeAll(in("upload.csv.part"), "x");
  fs::create_hard_link(root_ / "outside.csv", in("linked.csv"));
  EXPECT_EQ(next(inbox), std::vector<std::string>{in("linked.csv")});
  fs::rename(in("upload.csv.part"), in("upload.csv"));
  EXPECT_EQ(next(inbox), std::vector<std::string>{in("upload.csv")});
  EXPECT_EQ(next(inbox, 200ms), std::vector<std::string>{});
}

TEST_F(InboxTest, AFileLeftBehindIsTakenAgainOnlyWhenItChanges) {
  Inbox inbox = open(0ms, /*continuous=*/false);
  testfiles::writeAll(in("bad.csv"), "x");
  ASSERT_OK(inbox.Rescan());
  auto first = inbox.TakeReady();
  ASSERT_OK(first);
  ASSERT_EQ(*first, std::vector<std::string>{in("bad.csv")});
  inbox.Leave(*first);
  ASSERT_OK(inbox.Rescan());
  EXPECT_EQ(*inbox.TakeReady(), std::vector<std::string>{});
  // The new text also differs in length, so the change does not rest on the file time alone.
  testfiles::writeAll(in("bad.csv"), "fixed");
  ASSERT_OK(inbox.Rescan());
  EXPECT_EQ(*inbox.TakeReady(), std::vector<std::string>{in("bad.csv")});
}

// A pass takes a bounded number of settled files, the oldest first whatever their names; the
// rest come in the next passes.
TEST_F(InboxTest, ASettledBurstIsTakenSoManyAtATimeOldestFirst) {
  Inbox inbox = open(0ms, /*continuous=*/false);
  const std::vector<std::string> oldest_first{"e.csv", "d.csv", "c.csv", "b.csv", "a.csv"};
  for (std::size_t i = 0; i < oldest_first.size(); ++i) {
    testfiles::writeAll(in(oldest_first[i]), "x");
    // Ages run from 10 hours for e.csv down to 6 for a.csv, the reverse of name order.
    fs::last_write_time(in(oldest_first[i]), fs::file_time_type::clock::now() - 10h + i * 1h);
  }
  ASSERT_OK(inbox.Rescan());
  // Age decides which files are taken, but each batch is listed by name: d.csv comes before the
  // older e.csv.
  EXPECT_EQ(*inbox.TakeReady(2), (std::vector<std::string>{in("d.csv"), in("e.csv")}));
  EXPECT_EQ(*inbox.TakeReady(2), (std::vector<std::string>{in("b.csv"), in("c.csv")}));
  EXPECT_EQ(*inbox.TakeReady(2), std::vector<std::string>{in("a.csv")});
  EXPECT_EQ(*inbox.TakeReady(2), std::vector<std::string>{});
}

TEST_F(InboxTest, AFileStampedInTheFutureSettlesByNotChanging) {
  Inbox inbox = open(300ms, /*continuous=*/false);
  testfiles::writeAll(in("future.csv"), "x");
  // Judged by its timestamp, this file would not be old enough for a day.
  fs::last_write_time(in("future.csv"), fs::file_time_type::clock::now() + 24h);
  ASSERT_OK(inbox.Rescan());
  const auto start = Steady::now();
  EXPECT_EQ(next(inbox), std::vector<std::string>{in("future.csv")});
  EXPECT_GE(Steady::now() - start, 300ms);
}

}  // namespace
}  // namespace corvane::hotfolder
