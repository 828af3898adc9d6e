/*
 * Pins the UTF-8 helpers to literal byte strings: decoding at an offset, repair, white space
 * handling and case folding. Malformed input is expected to yield a defined result in decoding,
 * repair and lowercasing alike.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace corvane::util {
namespace {

TEST(TextTest, DecodeRuneRejectsOverlongSurrogateAndTruncatedForms) {
  const struct {
    std::string in;
    char32_t rune;
    // Invalid input still has width 1, even for a four-byte form, so a loop advancing by width
    // moves on and retries at the next byte.
    int width;
    bool valid;
  } cases[] = {
      {"A", 'A', 1, true},
      {"\xc3\xa9", 0xE9, 2, true},
      {"\xe2\x82\xac", 0x20AC, 3, true},
      {"\xf0\x9f\x98\x80", 0x1F600, 4, true},
      {"\xc0\xaf", kReplacementChar, 1, false},      // overlong
      {"\xed\xa0\x80", kReplacementChar, 1, false},  // surrogate
      {"\xe2\x82", kReplacementChar, 1, false},      // truncated
      {"\xf4\x90\x80\x80", kReplacementChar, 1, false},  // above U+10FFFF
      {"\x80", kReplacementChar, 1, false},
  };
  for (const auto& c : cases) {
    DecodedRune d = DecodeRune(c.in, 0);
    EXPECT_EQ(d.rune, c.rune) << c.in;
    EXPECT_EQ(d.width, c.width) << c.in;
    EXPECT_EQ(d.valid, c.valid) << c.in;
  }
}

TEST(TextTest, RepairReplacesEachInvalidByte) {
  // The literal is split before "b" because a hex escape takes every hex digit that follows; \xfeb
  // would be one escape.
  EXPECT_EQ(RepairUtf8("a\xff\xfe" "b"), "a\xef\xbf\xbd\xef\xbf\xbd" "b");
  EXPECT_EQ(RepairUtf8("ok \xc3\xa9"), "ok \xc3\xa9");
}

TEST(TextTest, WhiteSpaceIncludesNoBreakAndUnicodeSeparators) {
  for (char32_t r : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00a0', U'\u2003',
                     U'\u2028', U'\u2029', U'\u3000'}) {
    EXPECT_TRUE(IsSpace(r)) << static_cast<unsigned>(r);
  }
  // U+200B has zero width but is not Unicode white space.
  for (char32_t r : {U'a', U'\u200b', U'_', U'\u0000'}) {
    EXPECT_FALSE(IsSpace(r)) << static_cast<unsigned>(r);
  }
  EXPECT_EQ(TrimSpace("\xc2\xa0 x y\t\xe3\x80\x80"), "x y");
  auto pieces = SplitSpace("  Patient\tNAME\xc2\xa0 ");
  // Stops here on a wrong count, since the indexing below needs two pieces.
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], "Patient");
  EXPECT_EQ(pieces[1], "NAME");
}

TEST(TextTest, LowerCaseAndFoldAreUnicodeAware) {
  EXPECT_EQ(ToLower("PATIENT \xc3\x89T\xc3\x89 \xce\xa3"), "patient \xc3\xa9t\xc3\xa9 \xcf\x83");
  // A stray byte passes through unchanged, whereas RepairUtf8 would replace it.
  EXPECT_EQ(ToLower("A\xff"), "a\xff");
  EXPECT_TRUE(EqualFold("SOURCE_ALIASES", "source_aliases"));
  EXPECT_TRUE(EqualFold("\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89"));
  EXPECT_FALSE(EqualFold("sourceAliases", "source_aliases"));
  EXPECT_FALSE(EqualFold("id", "ids"));
}

}  // namespace
}  // namespace corvane::util
