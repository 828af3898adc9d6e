/*
 * Sets up moves that were interrupted at different points and checks how finishInterruptedMoves
 * settles them. plantMove writes a record of the source's path, target, digest and stamp, and
 * optionally the copy; the function then gets the target directory, the input directory and its
 * claims. A whole copy of an unchanged source is completed and the source removed, a partial one
 * is discarded, and a move whose claim is held is left alone. The last test reaches the same work
 * through a full run.
 */
#include "runner/finish_moves.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "runner/harness.h"
#include "runner/move_intent.h"
#include "testing/expect.h"
#include "util/digest.h"

namespace corvane::runner {
namespace {

namespace fs = std::filesystem;

using testing::Harness;
using testing::kTwoOutputSpec;
using testing::names;
using testing::readAll;
using testing::RunDirs;
using testing::writeAll;

constexpr const char* kOriginal = "id,name,flag\n1,Ann,H\n";
constexpr const char* kCopy = ".a.csv.copy-1-0-0";

// A move of in/a.csv into `dir` as a killed mover leaves it: the record, and the copy holding
// `copy` (none when null), under its final name as well when `named`.
void plantMove(const RunDirs& dirs, const fs::path& dir, const char* copy, bool named) {
  // The source must already exist, since its stamp is taken here; replacing it later makes the
  // record describe a file that is gone.
  const fs::path source = dirs.in() / "a.csv";
  auto stamp = stampOf(source.string());
  // The digest is of the full text whatever `copy` holds, so a copy of just "id,na" does not match
  // it.
  auto digest = util::Sha256Hex(kOriginal);
  // A failed ASSERT leaves only this function, not the test that called it.
  ASSERT_OK(stamp);
  ASSERT_OK(digest);
  fs::create_directories(dir);
  ASSERT_OK(recordMoveIntent(
      dir, kCopy,
      MoveIntent{fs::absolute(source).string(), (dir / "a.csv").string(), *digest, *stamp}));
  if (copy != nullptr) writeAll(dir / kCopy, copy);
  // The hard link gives one file two names, so `named` needs a copy to be present.
  if (named) fs::create_hard_link(dir / kCopy, dir / "a.csv");
}

TEST(FinishMovesTest, FinishesWholeCopiesAndClearsWhatWasCutShort) {
  const struct {
    const char* name;
    const char* copy;  // null: no copy
    bool named;        // the copy already has its final name
    bool resent;       // the source was removed and a file of the same bytes sent again
    bool held;         // its mover is alive: the claim is held
    bool source_stays;
    std::vector<std::string> archive;  // without the records directory
  } cases[] = {
      {"whole copy, not yet named", kOriginal, false, false, false, false, {"a.csv"}},
      {"whole copy, named", kOriginal, true, false, false, false, {"a.csv"}},
      {"copy cut short", "id,na", false, false, false, true, {}},
      {"no copy yet", nullptr, false, false, false, true, {}},
      {"moved, record left, same bytes sent again", nullptr, false, true, false, true, {}},
      {"named copy, same bytes sent again", kOriginal, true, true, false, true, {"a.csv"}},
      {"mover alive", kOriginal, false, false, true, true, {kCopy}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunDirs dirs;
    writeAll(dirs.in() / "a.csv", kOriginal);
    plantMove(dirs, dirs.archive(), c.copy, c.named);
    if (c.resent) {
      fs::remove(dirs.in() / "a.csv");
      writeAll(dirs.in() / "a.csv", kOriginal);
      // Name and bytes equal those of the recorded file, so the stamp has to tell them apart. The
      // extra hour makes the times differ even if both writes fall within one clock tick.
      fs::last_write_time(dirs.in() / "a.csv",
                          fs::last_write_time(dirs.in() / "a.csv") + std::chrono::hours(1));
      // With no copy left, the earlier move had got as far as its final name, so the archive
      // already holds the file.
      if (c.copy == nullptr) writeAll(dirs.archive() / "a.csv", kOriginal);
    }
    auto claims = ClaimDir::Open(dirs.in());
    ASSERT_OK(claims);
    std::optional<Claim> held;
    if (c.held) {
      auto claim = claims->TryClaim("a.csv");
      ASSERT_OK(claim);
      // Moved out of the inner block so that the claim lasts through the call below.
      held = std::move(*claim);
    }
    std::vector<std::string> want = c.archive;
    if (c.resent && c.copy == nullptr) want = {"a.csv"};
    // The count is of sources moved away: a named copy whose source was sent again counts 0,
    // although its record is cleared.
    EXPECT_EQ(finishInterruptedMoves(dirs.archive(), dirs.in(), *claims), c.source_stays ? 0 : 1);
    EXPECT_EQ(fs::exists(dirs.in() / "a.csv"), c.source_stays);
    want.push_back(std::string(kMoveIntentDir));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names(dirs.archive()), want);
    if (fs::exists(dirs.archive() / "a.csv")) {
      EXPECT_EQ(readAll(dirs.archive() / "a.csv"), kOriginal);
    }
    // The record survives only while the mover holds its claim, as it is still in use; in the
    // other cases it must be gone, while its directory stays.
    EXPECT_EQ(names(dirs.archive() / kMoveIntentDir).size(), c.held ? 1u : 0u);
  }
}

TEST(FinishMovesTest, LeavesRecordsOfOtherInputDirectories) {
  RunDirs dirs;
  writeAll(dirs.in() / "a.csv", kOriginal);
  plantMove(dirs, dirs.archive(), kOriginal, false);
  const fs::path other = dirs.root() / "other-in";
  fs::create_directories(other);
  writeAll(other / "a.csv", kOriginal);
  auto claims = ClaimDir::Open(other);
  ASSERT_OK(claims);
  // Both input directories share the archive and hold an a.csv with the same bytes. The record
  // carries the absolute path under in/, so a call for the other directory must count 0 and touch
  // neither source, copy nor record.
  EXPECT_EQ(finishInterruptedMoves(dirs.archive(), other, *claims), 0);
  EXPECT_EQ(names(dirs.archive()), (std::vector<std::string>{kCopy, std::string(kMoveIntentDir)}));
  EXPECT_TRUE(fs::exists(dirs.in() / "a.csv"));
  EXPECT_TRUE(fs::exists(other / "a.csv"));
}

TEST(FinishMovesTest, ARunFinishesAKilledMoveBeforeListingItsFiles) {
  RunDirs dirs;
  Harness h(kTwoOutputSpec);
  writeAll(dirs.in() / "a.csv", kOriginal);
  // Planted in the error directory, so the run must look for records there too and not just in the
  // archive.
  plantMove(dirs, dirs.error(), kOriginal, false);
  auto res = h.runner->Run(dirs.config());
  ASSERT_OK(res);
  EXPECT_TRUE(res->Records.empty());  // not converted again
  // The source is gone before files are listed, which is why there are no records and only the
  // claim directory remains.
  EXPECT_EQ(names(dirs.in()), std::vector<std::string>{std::string(ClaimDir::kName)});
  EXPECT_EQ(readAll(dirs.error() / "a.csv"), kOriginal);
  EXPECT_EQ(names(dirs.out()), std::vector<std::string>{});
}

}  // namespace
}  // namespace corvane::runner
