#include "runner/file_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace corvane::runner {
namespace {

std::vector<std::size_t> drain(FileQueue& q, std::size_t scatter_every) {
  std::vector<std::size_t> order;
  while (auto p = q.Next()) {
    order.push_back(*p);
    if (scatter_every != 0 && order.size() % scatter_every == 0) q.Scatter();
  }
  return order;
}

TEST(FileQueueTest, AloneTheListingIsTakenInOrder) {
  FileQueue q(5, 42);
  EXPECT_EQ(drain(q, 0), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(q.Shared());
}

// However often another process is met, each position comes exactly once, and the order
// leaves the listing's.
TEST(FileQueueTest, ScatteringHandsOutEveryPositionOnce) {
  for (const std::size_t every : {1, 3, 50}) {
    SCOPED_TRACE(every);
    FileQueue q(1000, 7);
    std::vector<std::size_t> order = drain(q, every);
    EXPECT_TRUE(q.Shared());
    ASSERT_EQ(order.size(), 1000u);
    std::vector<int> seen(1000, 0);
    for (std::size_t p : order) ++seen[p];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 1000);
    EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
  }
}

TEST(FileQueueTest, ProcessesWithOtherSeedsGoOnFromOtherPlaces) {
  FileQueue a(1000, 1), b(1000, 2);
  ASSERT_EQ(a.Next(), 0u);
  ASSERT_EQ(b.Next(), 0u);
  a.Scatter();
  b.Scatter();
  EXPECT_NE(a.Next(), b.Next());
}

TEST(FileQueueTest, SeeingAnotherProcessMarksTheQueueShared) {
  FileQueue q(3, 1);
  q.MarkShared();
  EXPECT_TRUE(q.Shared());
  EXPECT_EQ(drain(q, 0), (std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace
}  // namespace corvane::runner
