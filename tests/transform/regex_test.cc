// Pattern compilation and replacement of every match through a $ template.
#include "transform/regex.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>

#include "model/regex.h"
#include "testing/expect.h"

namespace corvane::transform {
namespace {

// Both ways of writing a named group must compile and be reachable from the template. On "GLU-12",
// "$n/$code" gives "12/GLU"; the slash ends the name n because it cannot be part of one.
TEST(ReplacerTest, NamedGroupsOfEitherSpelling) {
  for (const char* pattern : {"(?P<code>[A-Z]+)-(?P<n>\\d+)", "(?<code>[A-Z]+)-(?<n>\\d+)"}) {
    auto re = model::CompilePattern(pattern);
    ASSERT_OK(re);
    EXPECT_EQ((*re)->NamedCapturingGroups().size(), 2u) << pattern;
    EXPECT_EQ(Replacer(*re, "$n/$code").ReplaceAll("GLU-12"), "12/GLU");
  }
}

// Filled by position: pattern, template, input, expected output.
struct ReplaceCase {
  std::string pattern;
  std::string tmpl;
  std::string input;
  std::string want;
};

// These cases have no names, so gtest numbers them and this text is what identifies a failing one.
void PrintTo(const ReplaceCase& c, std::ostream* os) {
  *os << c.pattern << " / " << c.tmpl << " on " << c.input;
}

class ReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTest, ReplacesEveryMatch) {
  const ReplaceCase& c = GetParam();
  auto re = model::CompilePattern(c.pattern);
  ASSERT_OK(re);
  EXPECT_EQ(Replacer(*re, c.tmpl).ReplaceAll(c.input), c.want);
}

// A bare $ takes the longest run of name characters: "$n1x|${n1}x" on "a" looks for n1x, finds no
// such group, and gives "|ax". Multi-digit numbers count as a whole, so "$20$19$1" gives t, s, a,
// and the unmatched u follows. An unclosed "${1" stays as written. Empty matches advance by a
// whole character, which keeps é intact in "héllo", and none is taken directly after a non-empty
// match: "a*" on "baaac" gives "-b-c-", not "-b--c-".
INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceTest,
    ::testing::Values(
        // references
        ReplaceCase{R"(^0+(\d))", "$1", "007", "7"},
        ReplaceCase{R"(^0+(\d))", "${1}x", "007", "7x"},
        ReplaceCase{R"(^0+(\d))", "$1x", "007", ""},  // group "1x"
        ReplaceCase{R"((?P<n1>a))", "$n1x|${n1}x", "a", "|ax"},
        ReplaceCase{R"((?P<word>\w+))", "<$word>", "ab cd", "<ab> <cd>"},
        ReplaceCase{"b", "$$|$0$0|${0}", "abc", "a$|bb|bc"},
        ReplaceCase{"b", "$", "abc", "a$c"},
        ReplaceCase{"b", "${1", "abc", "a${1c"},
        ReplaceCase{"b", "$}", "abc", "a$}c"},
        ReplaceCase{"b", "$9", "abc", "ac"},        // no such group
        ReplaceCase{"(a)", "$01", "a", ""},         // "01" is a name, not group 1
        ReplaceCase{"(x)?b", "[$1]", "ab", "a[]"},  // took no part
        ReplaceCase{"(a)|(b)", "[$1$2]", "ab", "[a][b]"},
        ReplaceCase{"é", "$éa-", "é", "-"},         // letters beyond ASCII belong to the name
        ReplaceCase{"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)(o)(p)(q)(r)(s)(t)", "$20$19$1",
                    "abcdefghijklmnopqrstu", "tsau"},
        // the matching loop
        ReplaceCase{"a*", "-", "baaac", "-b-c-"},
        ReplaceCase{"", "-", "abc", "-a-b-c-"},
        ReplaceCase{"", "-", "", "-"},
        ReplaceCase{"x*", "-", "héllo", "-h-é-l-l-o-"},
        ReplaceCase{"a*?", "-", "aa", "-a-a-"},
        ReplaceCase{"$", "!", "ab", "ab!"},
        ReplaceCase{"^", ">", "ab", ">ab"},
        ReplaceCase{"(?i)abc", "x", "abcABC", "xx"},
        ReplaceCase{".", "x", "a\nb", "x\nx"},
        ReplaceCase{"(?s).", "x", "a\nb", "xxx"},
        ReplaceCase{"a|ab", "X", "ab", "Xb"},  // leftmost-first
        ReplaceCase{"é", "e", "café", "cafe"},
        ReplaceCase{"z", "y", "abc", "abc"}));

}  // namespace
}  // namespace corvane::transform
