/*
 * Checks that durations written as a number with a unit convert to whole milliseconds, and that
 * other texts fail with a message quoting them.
 */
#include "hotfolder/duration.h"

#include <gtest/gtest.h>

#include "testing/expect.h"

namespace corvane::hotfolder {
namespace {

TEST(ParseDurationTest, NumbersWithUnits) {
  const struct {
    const char* text;
    std::int64_t ms;
  } good[] = {{"250ms", 250}, {"5s", 5000}, {"0.1s", 100}, {"1.5m", 90000},
              {"2h", 7200000}, {"0s", 0},    {"3.", -1}};
  for (const auto& c : good) {
    auto d = ParseDuration(c.text);
    // A negative value marks a text that must be refused: "3." has neither a digit after the point
    // nor a unit.
    if (c.ms < 0) {
      EXPECT_FALSE(d.has_value()) << c.text;
      continue;
    }
    ASSERT_OK(d);
    EXPECT_EQ(d->count(), c.ms) << c.text;
  }
  for (const char* bad : {"", "5", "s", "-1s", "5 s", "5sec", "1e3ms", ".s"}) {
    EXPECT_ERROR(ParseDuration(bad), fmt::format("invalid duration \"{}\" (a number with ms, s, m "
                                                 "or h, such as 5s)",
                                                 bad));
  }
}

}  // namespace
}  // namespace corvane::hotfolder
