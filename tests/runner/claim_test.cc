/*
 * Checks that a name in an input directory has at most one holder, between two ClaimDir objects,
 * between racing threads and between a process and its forked child. TryClaim answers on two
 * levels: the outer result reports errors, and the optional inside it is empty when the name is
 * held elsewhere.
 */
#include "runner/claim.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "runner/harness.h"
#include "testing/expect.h"

namespace corvane::runner {
namespace {

namespace fs = std::filesystem;

using testing::names;
using testing::RunDirs;

// Two ClaimDir objects stand for two processes: each claim opens the lock file anew, and
// open-file-description locks of separate opens exclude each other as those of separate
// processes do.
TEST(ClaimTest, OneHolderAtATimeAndNothingLeftOnRelease) {
  RunDirs dirs;
  auto a = ClaimDir::Open(dirs.in());
  auto b = ClaimDir::Open(dirs.in());
  ASSERT_OK(a);
  ASSERT_OK(b);
  auto held = a->TryClaim("x.csv");
  ASSERT_OK(held);
  ASSERT_TRUE(held->has_value());
  auto other = b->TryClaim("x.csv");
  ASSERT_OK(other);
  EXPECT_FALSE(other->has_value());
  auto unrelated = b->TryClaim("y.csv");
  ASSERT_OK(unrelated);
  EXPECT_TRUE(unrelated->has_value());
  (*held)->Release();
  (*unrelated)->Release();
  // Releasing both claims must remove whatever they put in the directory, leaving just the shared
  // lock file.
  EXPECT_EQ(names(dirs.in() / std::string(ClaimDir::kName)),
            std::vector<std::string>{std::string(ClaimDir::kLockFile)});
  auto after = b->TryClaim("x.csv");
  ASSERT_OK(after);
  EXPECT_TRUE(after->has_value());
}

TEST(ClaimTest, HoldersRacingOverOneNameNeverOverlap) {
  RunDirs dirs;
  auto claims = ClaimDir::Open(dirs.in());
  ASSERT_OK(claims);
  std::atomic<int> holders{0}, overlaps{0}, taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        auto claim = claims->TryClaim("x.csv");
        // A lost attempt is not repeated, so fewer than 4 * 2000 claims may succeed; the test asks
        // only that some do.
        if (!claim || !claim->has_value()) continue;
        // fetch_add returns the count before the addition, so anything but 0 means another thread
        // was inside at the same time. The count drops again while the claim is still in scope.
        if (holders.fetch_add(1) != 0) overlaps++;
        taken++;
        holders.fetch_sub(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(taken.load(), 0);
}

TEST(ClaimTest, AKilledHolderLeavesNoClaimBehind) {
  RunDirs dirs;
  auto claims = ClaimDir::Open(dirs.in());
  ASSERT_OK(claims);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child claims after the fork, so the parent shares no descriptor that would keep the lock
    // alive once the child dies.
    auto held = claims->TryClaim("x.csv");
    const char ok = held && held->has_value() ? 'y' : 'n';
    (void)::write(ready[1], &ok, 1);
    for (;;) ::pause();
  }
  char ok = 0;
  // Blocks until the child has reported, so the attempt below cannot run before the child's own.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  auto while_alive = claims->TryClaim("x.csv");
  ASSERT_OK(while_alive);
  EXPECT_FALSE(while_alive->has_value());
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // waitpid has returned, so the kernel has closed the child's descriptors and dropped its lock
  // without any Release.
  auto after = claims->TryClaim("x.csv");
  ASSERT_OK(after);
  EXPECT_TRUE(after->has_value());
}

}  // namespace
}  // namespace corvane::runner
