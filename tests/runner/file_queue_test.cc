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

// Counting a gone file tells of another process; moving the queue is Scatter's.
TEST(FileQueueTest, CountingAGoneFileMarksTheQueueSharedAndKeepsItsOrder) {
  FileQueue q(3, 1);
  EXPECT_FALSE(q.RelistDue());
  EXPECT_TRUE(q.Shared());
  EXPECT_EQ(drain(q, 0), (std::vector<std::size_t>{0, 1, 2}));
}

// Files another process took, found gone in a fresh listing, are not handed out; the rest come
// once each, whether or not the queue had scattered.
TEST(FileQueueTest, DroppedPositionsAreNotHandedOut) {
  for (const bool scattered : {false, true}) {
    SCOPED_TRACE(scattered);
    FileQueue q(10, 3);
    ASSERT_EQ(q.Next(), 0u);
    ASSERT_EQ(q.Next(), 1u);
    if (scattered) q.Scatter();
    EXPECT_EQ(q.Drop({1, 4, 5, 9, 12}), 3u);  // 1 was handed out, 12 is past the listing
    std::vector<std::size_t> rest = drain(q, 0);
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::size_t>{2, 3, 6, 7, 8}));
  }
}

// The positions left after a listing are found across the words of the taken set, from wherever
// the queue jumped, the last word partly past the listing.
TEST(FileQueueTest, TheFewPositionsLeftAreFoundFromAnyPlace) {
  const std::vector<std::size_t> left{0, 63, 64, 127, 129};
  for (const std::uint64_t seed : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(seed);
    FileQueue q(130, seed);
    q.Scatter();
    std::vector<std::size_t> gone;
    for (std::size_t p = 0; p < 130; ++p) {
      if (std::find(left.begin(), left.end(), p) == left.end()) gone.push_back(p);
    }
    ASSERT_EQ(q.Drop(gone), 125u);
    std::vector<std::size_t> rest = drain(q, 2);
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, left);
  }
}

TEST(FileQueueTest, ListingAgainIsDueAfterManyGoneFiles) {
  FileQueue small(100, 1);
  for (int i = 1; i < 64; ++i) ASSERT_FALSE(small.RelistDue()) << i;
  EXPECT_TRUE(small.RelistDue());
  EXPECT_TRUE(small.Shared());
  EXPECT_FALSE(small.RelistDue());  // counted afresh from the listing
  FileQueue large(32 * 1000, 1);
  for (int i = 1; i < 1000; ++i) ASSERT_FALSE(large.RelistDue()) << i;
  EXPECT_TRUE(large.RelistDue());
}

}  // namespace
}  // namespace corvane::runner
