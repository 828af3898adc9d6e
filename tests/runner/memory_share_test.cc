/*
 * Checks how memory figures become a bound on one file's input size and on the growth of its rows.
 * ShareMemory turns the figures into a FileMemory, whose GrowthFor tells what is left once an
 * input of a given size is read; CgroupPath and FieldValue pick figures out of text. The cases use
 * literal values, so the results do not depend on the machine.
 */
#include "runner/memory_share.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane::runner {
namespace {

using Cgroup = MemoryFigures::Cgroup;
constexpr std::uint64_t kUnbounded = FileMemory::kUnbounded;

// The bound is the available memory divided by the files converted at once and by the expansion:
// with 4 workers but 2 files, 11000 / 2 / 5.5 = 1000. A cgroup offers its limit less its usage
// plus reclaimable cache, 5000 - 3000 + 2000 = 4000. An explicit maximum replaces the computed
// bound, whether higher or lower.
TEST(ShareMemoryTest, InputBoundFromTheMemoryAvailable) {
  struct Case {
    const char* what;
    MemoryFigures figures;
    std::size_t workers, files;
    double expansion;
    std::optional<std::int64_t> max_input_bytes;
    std::uint64_t want;
  } cases[] = {
      // clang-format off
      {"nothing known bounds nothing", {}, 4, 10, 5.5, {}, kUnbounded},
      {"MemAvailable shared among the workers", {{}, 11000}, 2, 10, 5.5, {}, 1000},
      {"fewer files than workers", {{}, 11000}, 4, 2, 5.5, {}, 1000},
      {"no files counts as one", {{}, 11000}, 4, 0, 5.5, {}, 2000},
      {"a cgroup limit comes before MemAvailable", {{{5000, 1000, 0}}, 11000}, 1, 1, 2, {}, 2000},
      {"cache the cgroup can give back is room", {{{5000, 3000, 2000}}, 11000}, 1, 1, 2, {}, 2000},
      {"the tightest limit above the process",
       {{{std::nullopt, 100, 0}, {8000, 7000, 0}, {20000, 1000, 0}}, 11000}, 1, 1, 1, {}, 1000},
      {"a cgroup past its limit leaves no room", {{{1000, 1500, 0}}, 11000}, 1, 1, 1, {}, 0},
      {"cgroups without a limit", {{{std::nullopt, 5, 0}}, 3000}, 1, 1, 3, {}, 1000},
      {"maxInputBytes above the bound", {{}, 11000}, 2, 10, 5.5, 1'000'000'000'000,
       1'000'000'000'000},
      {"maxInputBytes below the bound", {{}, 11000}, 2, 10, 5.5, 10, 10},
      {"maxInputBytes where nothing is known", {}, 2, 10, 5.5, 10, 10},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileMemory got =
        ShareMemory(c.figures, c.workers, c.files, c.expansion, c.max_input_bytes);
    EXPECT_EQ(got.max_input_bytes, c.want);
  }
}

TEST(ShareMemoryTest, GrowthIsWhatTheShareHasLeftOnceTheInputIsRead) {
  // Growth is the unused input allowance times the expansion: (1000 - 600) * 5.5 = 2200. An input
  // at or over the bound leaves zero.
  const FileMemory share{1000, 5.5};
  EXPECT_EQ(share.GrowthFor(600), 2200u);
  EXPECT_EQ(share.GrowthFor(1000), 0u);
  EXPECT_EQ(share.GrowthFor(5000), 0u);
  EXPECT_EQ(FileMemory().GrowthFor(5000), kUnbounded);
  EXPECT_EQ((FileMemory{std::uint64_t{1} << 62, 5.5}).GrowthFor(0), kUnbounded)
      << "a growth past 64 bits is unbounded, not wrapped";
}

TEST(ShareMemoryTest, ReadsTheFiguresOutOfTheSystemsTexts) {
  EXPECT_EQ(CgroupPath("12:memory:/lab\n0::/system.slice/corvane.service\n"),
            "/system.slice/corvane.service");
  EXPECT_EQ(CgroupPath("0::/\n"), "/");
  EXPECT_EQ(CgroupPath("4:memory:/lab\n"), std::nullopt) << "cgroup v1 only";

  const std::string meminfo = "MemTotal:       24683532 kB\nMemAvailable:   2048 kB\n";
  EXPECT_EQ(FieldValue(meminfo, "MemAvailable", 1024), 2048u * 1024);
  EXPECT_EQ(FieldValue(meminfo, "MemFree", 1024), std::nullopt);
  const std::string stat = "inactive_file_huge 5\ninactive_file 7\n";
  EXPECT_EQ(FieldValue(stat, "inactive_file"), 7u) << "a longer key is another key";
  // A value that is not a number counts as absent.
  EXPECT_EQ(FieldValue("inactive_file max\n", "inactive_file"), std::nullopt);
}

}  // namespace
}  // namespace corvane::runner
