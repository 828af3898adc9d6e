/*
 * Checks Sha256Hex against the published digests of the empty input and of "abc", written as 64
 * lower-case hex digits.
 */
#include "util/digest.h"

#include <gtest/gtest.h>

namespace corvane::util {
namespace {

TEST(DigestTest, Sha256OfKnownInputs) {
  EXPECT_EQ(Sha256Hex("").value(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc").value(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace corvane::util
