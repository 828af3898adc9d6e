/*
 * Exercises moveUnique on real directories: a file moved under a taken name gets the lowest free
 * number, and the files already there keep their contents. Each test builds its own RunDirs, fills
 * the input directory, moves files and then compares names and contents on both sides. Moves
 * between file systems need a second one, which otherFileSystemDir looks for. The failure tests
 * check that the source stays and that the destination gains nothing.
 */
#include "runner/move_unique.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "runner/harness.h"
#include "testing/expect.h"
#include "testing/unprivileged.h"

namespace corvane::runner {
namespace {

namespace fs = std::filesystem;

using testing::names;
using testing::readAll;
using testing::RunDirs;
using testing::writeAll;

// A directory (not yet made) on another file system than `dirs`, for the test to remove; empty
// when there is none.
fs::path otherFileSystemDir(const RunDirs& dirs) {
  struct stat a {
  }, b{};
  // Differing st_dev values mean two file systems, between which a plain rename cannot work. A
  // failed stat counts as having no second file system.
  if (::stat(dirs.in().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev) {
    return {};
  }
  // The name follows the test's own root, and leftovers under it are cleared so that no number is
  // already taken when the test starts.
  const fs::path dir = fs::path("/dev/shm") / ("corvane-" + dirs.root().filename().string());
  fs::remove_all(dir);
  return dir;
}

// Only the last dot splits the name, so data.tar.gz with 3 becomes data.tar (3).gz, and number 1
// leaves the name as it is.
TEST(NumberedNameTest, PutsTheNumberBeforeTheLastExtension) {
  const struct {
    const char* name;
    int n;
    const char* want;
  } cases[] = {
      {"results.csv", 1, "results.csv"},     {"results.csv", 2, "results (2).csv"},
      {"data.tar.gz", 3, "data.tar (3).gz"}, {"notes", 2, "notes (2)"},
      {"a.", 2, "a (2)."},                   {"Lab Report (May).pdf", 12, "Lab Report (May) (12).pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberedName(c.name, c.n), c.want) << c.name << " " << c.n;
}

TEST(MoveUniqueTest, TakesTheLowestFreeNumberAndKeepsWhatIsThere) {
  RunDirs dirs;
  fs::create_directories(dirs.archive());
  writeAll(dirs.archive() / "results.csv", "day 1");
  writeAll(dirs.archive() / "results (3).csv", "day 3");
  // Numbers 1 and 3 are taken at the start, so the first move fills the gap at 2 and the second
  // has to go past 3 to 4.
  for (const auto& [day, want] : {std::pair{"day 4", "results (2).csv"},
                                  std::pair{"day 5", "results (4).csv"}}) {
    writeAll(dirs.in() / "results.csv", day);
    auto taken = moveUnique((dirs.in() / "results.csv").string(), dirs.archive(), "results.csv");
    ASSERT_OK(taken);
    EXPECT_EQ(*taken, want);
    EXPECT_EQ(readAll(dirs.archive() / want), day);
  }
  EXPECT_EQ(readAll(dirs.archive() / "results.csv"), "day 1");
  EXPECT_EQ(readAll(dirs.archive() / "results (3).csv"), "day 3");
  EXPECT_EQ(names(dirs.in()), std::vector<std::string>{});
}

TEST(MoveUniqueTest, ThreadsMovingOneNameAtOnceKeepEveryFile) {
  RunDirs dirs;
  fs::create_directories(dirs.archive());
  constexpr int kFiles = 16;
  for (int i = 0; i < kFiles; ++i) {
    fs::create_directories(dirs.in() / std::to_string(i));
    writeAll(dirs.in() / std::to_string(i) / "x.csv", std::to_string(i));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kFiles; ++i) {
    // The index is captured by value because the loop changes it while threads run; the rest can
    // be captured by reference, since the threads are joined before it goes away.
    threads.emplace_back([&, i] {
      EXPECT_OK(moveUnique((dirs.in() / std::to_string(i) / "x.csv").string(), dirs.archive(),
                           "x.csv"));
    });
  }
  for (std::thread& t : threads) t.join();
  // Each source holds its own number, so 16 names with 16 distinct contents show that no move
  // replaced another's file.
  std::set<std::string> contents;
  for (const std::string& name : names(dirs.archive())) contents.insert(readAll(dirs.archive() / name));
  EXPECT_EQ(names(dirs.archive()).size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(contents.size(), static_cast<std::size_t>(kFiles));
}

TEST(MoveUniqueTest, AcrossFileSystemsCopiesUnderAFreeName) {
  RunDirs dirs;
  const fs::path other = otherFileSystemDir(dirs);
  if (other.empty()) GTEST_SKIP() << "no second file system to move across";
  fs::create_directories(other);
  const std::string data(1 << 20, 'x');
  writeAll(dirs.in() / "big.csv", data);
  // Occupies the plain name, so the copy has to choose a numbered one.
  writeAll(other / "big.csv", "earlier");
  auto taken = moveUnique((dirs.in() / "big.csv").string(), other, "big.csv");
  ASSERT_OK(taken);
  EXPECT_EQ(*taken, "big (2).csv");
  EXPECT_FALSE(fs::exists(dirs.in() / "big.csv"));
  EXPECT_EQ(readAll(other / "big (2).csv"), data);
  EXPECT_EQ(readAll(other / "big.csv"), "earlier");
  // No temporary copy, and no record of the move left.
  EXPECT_EQ(names(other), (std::vector<std::string>{".corvane-moves", "big (2).csv", "big.csv"}));
  EXPECT_EQ(names(other / ".corvane-moves"), std::vector<std::string>{});
  fs::remove_all(other);
}

TEST(MoveUniqueTest, SourceThatCannotBeRemovedStaysAndTheDestinationIsUnchanged) {
  RunDirs dirs;
  writeAll(dirs.in() / "a.csv", "a");
  // The input directory is read-only to the child; both destinations are open to it.
  fs::permissions(dirs.in(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
  std::vector<fs::path> destinations = {dirs.archive()};
  if (const fs::path other = otherFileSystemDir(dirs); !other.empty()) {
    destinations.push_back(other);
  }
  const std::string src = (dirs.in() / "a.csv").string();
  for (const fs::path& dest : destinations) {
    fs::create_directories(dest);
    // The child runs without privileges and needs write access here. Removing the source takes
    // write access to the input directory, which it lacks.
    fs::permissions(dest, fs::perms::all);
    EXPECT_EQ(testfiles::inUnprivilegedChild([&] {
                auto moved = moveUnique(src, dest, "a.csv");
                return moved ? "moved" : moved.error().message();
              }),
              "remove " + src + ": permission denied")
        << dest;
    EXPECT_EQ(readAll(dirs.in() / "a.csv"), "a");
    EXPECT_EQ(names(dest), std::vector<std::string>{}) << dest;  // no copy, not even a hidden one
  }
  // The second destination lies outside the test's root and needs its own removal.
  if (destinations.size() > 1) fs::remove_all(destinations[1]);
}

TEST(MoveUniqueTest, FailedCopyLeavesTheSourceInPlace) {
  RunDirs dirs;
  writeAll(dirs.in() / "a.csv", "a");
  // The destination directory is not created on demand: the error names the path in it that could
  // not be opened.
  const std::string dir = (dirs.root() / "nodir").string();
  EXPECT_ERROR(moveUnique((dirs.in() / "a.csv").string(), dir, "a.csv"),
               "open " + dir + "/a.csv: no such file or directory");
  EXPECT_EQ(readAll(dirs.in() / "a.csv"), "a");
}

TEST(MoveUniqueTest, MissingSourceIsReportedAsTheCopyFailing) {
  RunDirs dirs;
  fs::create_directories(dirs.archive());
  const std::string src = (dirs.in() / "gone.csv").string();
  // The error names the source, and the archive is left without a placeholder for it.
  EXPECT_ERROR(moveUnique(src, dirs.archive(), "gone.csv"),
               "open " + src + ": no such file or directory");
  EXPECT_EQ(names(dirs.archive()), std::vector<std::string>{});
}

}  // namespace
}  // namespace corvane::runner
