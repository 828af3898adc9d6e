// PartBuffer: whatever is appended reads back whole, however the reservation guessed the size.
#include "format/xlsx/part_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace corvane::format::xlsx {
namespace {

TEST(PartBufferTest, KeepsEveryByteWhenTheReservationIsWrong) {
  // No reservation, a small one, and one on the huge-page side that is still too small.
  for (std::size_t reserve : {std::size_t{0}, std::size_t{100}, std::size_t{3} << 20}) {
    PartBuffer buffer;
    buffer.Reserve(reserve);
    std::string want;
    for (std::size_t i = 0; want.size() < (std::size_t{5} << 20); ++i) {
      std::string piece((i * 7919) % 70000, static_cast<char>('a' + i % 26));
      buffer.Append(piece);
      want += piece;
    }
    EXPECT_TRUE(buffer.View() == want) << reserve;
    EXPECT_GE(buffer.capacity(), want.size());

    PartBuffer moved(std::move(buffer));
    EXPECT_TRUE(moved.View() == want) << reserve;
    EXPECT_TRUE(buffer.View().empty());
  }
}

}  // namespace
}  // namespace corvane::format::xlsx
