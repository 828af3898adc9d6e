/*
 * Pins the error text made from a call, a path and an errno value: PosixError puts the reason in
 * lower case, while ErrnoText leaves the library's capital letter alone.
 */
#include "util/posix_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace corvane::util {
namespace {

TEST(PosixErrorTest, NamesTheCallAndPathWithTheReasonInLowerCase) {
  EXPECT_EQ(PosixError("open", "in/a.csv", ENOENT).message(),
            "open in/a.csv: no such file or directory");
  EXPECT_EQ(PosixError("write", "/out/b.csv", ENOSPC).message(),
            "write /out/b.csv: no space left on device");
}

TEST(PosixErrorTest, ErrnoTextIsTheLibrarysOwnWording) {
  EXPECT_EQ(ErrnoText(ENOSPC), "No space left on device");
}

}  // namespace
}  // namespace corvane::util
