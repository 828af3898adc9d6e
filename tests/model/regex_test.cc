#include "model/regex.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>

#include "testing/expect.h"

namespace corvane::model {
namespace {

TEST(CompilePatternTest, NamedGroupsInBothSpellings) {
  const std::pair<const char*, const char*> cases[] = {
      {"(?<code>[A-Z]+)-(?P<num>\\d+)", "HB-12"},
      {"x(?<a_1>y)", "xy"},
  };
  for (const auto& [pattern, text] : cases) {
    SCOPED_TRACE(pattern);
    auto re = CompilePattern(pattern);
    ASSERT_OK(re);
    EXPECT_TRUE(RE2::PartialMatch(text, **re));
  }
  auto re = CompilePattern("(?<code>[A-Z]+)-(?<num>\\d+)");
  ASSERT_OK(re);
  EXPECT_EQ((*re)->NamedCapturingGroups().size(), 2u);
  EXPECT_EQ((*re)->NamedCapturingGroups().at("num"), 2);
}

TEST(CompilePatternTest, LiteralAngleGroupsAreNotRewritten) {
  // Each pattern holds the text "(?<n>" literally, so it must match that text.
  const char* cases[] = {
      "\\(?<n>",          // escaped parenthesis
      "\\Q(?<n>\\E",      // quoted run
      "[(][?]<n>",        // classes
      "[]()?<n>]+",       // ']' first in a class is a member
      "[^]x]\\?<n>",      // negated class with leading ']'
      "[[:alpha:](]\\?<n>",
  };
  for (const char* pattern : cases) {
    SCOPED_TRACE(pattern);
    auto re = CompilePattern(pattern);
    ASSERT_OK(re);
    EXPECT_TRUE(RE2::PartialMatch("a(?<n>b", **re));
  }
}

TEST(CompilePatternTest, RefusesWhatTheSyntaxLacks) {
  const std::pair<const char*, const char*> cases[] = {
      {"(", "missing ): ("},
      {"a\\C", "invalid escape sequence: \\C"},
      {"[\\C]", "invalid escape sequence: \\C"},
      {"(?<=a)b", "invalid perl operator: (?<"},
      {"(?<!a)b", "invalid perl operator: (?<"},
      {"(a)\\1", "invalid escape sequence: \\1"},
      {"\\", "trailing \\"},
  };
  for (const auto& [pattern, want] : cases) {
    SCOPED_TRACE(pattern);
    EXPECT_ERROR(CompilePattern(pattern), want);
  }
  // \C inside a quoted run is literal text.
  auto re = CompilePattern("\\Qa\\C\\E");
  ASSERT_OK(re);
  EXPECT_TRUE(RE2::PartialMatch("a\\C", **re));
}

}  // namespace
}  // namespace corvane::model
