/*
 * Runs callables that throw or return through Recover: an exception comes back as an error reading
 * prefix plus its what(), or prefix plus a fallback text when the thrown value is no
 * std::exception, while a normal result passes through unchanged.
 */
#include "format/recover.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "testing/expect.h"

namespace corvane::format {
namespace {

TEST(RecoverTest, FaultBoundaryTurnsThrowsIntoErrors) {
  const char* prefix = "excel: recovered from parser panic (malformed workbook?): ";
  auto thrown = Recover(prefix, []() -> util::Result<int> {
    throw std::length_error("vector::reserve");
  });
  EXPECT_ERROR(thrown, std::string(prefix) + "vector::reserve");
  auto odd = Recover(prefix, []() -> util::Status { throw 42; });
  EXPECT_ERROR(odd, std::string(prefix) + "unknown exception");
  auto named = Recover("pdf: ", []() -> util::Status { throw 42; }, "unknown fault");
  EXPECT_ERROR(named, "pdf: unknown fault");
  auto fine = Recover(prefix, []() -> util::Result<int> { return 7; });
  ASSERT_OK(fine);
  EXPECT_EQ(*fine, 7);
}

}  // namespace
}  // namespace corvane::format
