/*
 * Checks how values are quoted for messages: printable characters stay readable, also beyond
 * ASCII, and the rest turns into escapes.
 */
#include "util/quote.h"

#include <gtest/gtest.h>

namespace corvane::util {
namespace {

TEST(QuoteTest, EscapesLikeADoubleQuotedLiteral) {
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"", R"("")"},
      {"XYZ", R"("XYZ")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"caf\xc3\xa9 \xe6\x97\xa5", "\"caf\xc3\xa9 \xe6\x97\xa5\""},  // printable non-ASCII kept
      {"\xff" "a\xc3", R"("\xffa\xc3")"},                             // invalid bytes
      {"\xc2\xa0", R"("\u00a0")"},                                    // no-break space
      {"\xe2\x80\x8b", R"("\u200b")"},                                // zero-width space (Cf)
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},                        // tag (Cf) above U+FFFF
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},                   // emoji is a symbol
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.want;
}

TEST(QuoteTest, ListTextJoinsWithBlanksInBrackets) {
  EXPECT_EQ(ListText({}), "[]");
  EXPECT_EQ(ListText({"--in", "--archive"}), "[--in --archive]");
}

}  // namespace
}  // namespace corvane::util
