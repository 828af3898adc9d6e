/*
 * Pins the exact text produced by token substitution and by the preamble, footer and banner
 * renderers. The larger tests run a table of cases through one function, with a fixed time and
 * hand-built captures, so that the expected strings can be written out in full. Configured lines
 * go through substitution while captured lines are passed on verbatim, which is why the captures
 * contain a "{timestamp}" that has to survive. Output that isn't empty is set off by one blank
 * line, after a preamble or banner and before a footer.
 */
#include <gtest/gtest.h>

#include "format/matter.h"

namespace corvane::format {
namespace {

using Strings = std::vector<std::string>;

// std::tm counts years from 1900 and months from 0, so tm_mon 2 is March. Month, day, hour, minute
// and second are all below ten, so a formatter that forgets to pad with zeros fails.
std::tm Moment() {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 4;
  t.tm_sec = 9;
  return t;
}

// These builders fill the element by position: type, lines, row, length. Values that a type
// doesn't use stay empty or zero.
model::PreambleElement Lines(Strings lines) { return {"lines", std::move(lines), 0, 0}; }
model::PreambleElement StartRow(std::int64_t row) { return {"start_row", {}, row, 0}; }
model::PreambleElement Passthrough(std::int64_t length) { return {"passthrough", {}, 0, length}; }

TEST(SubstituteTokensTest, ReplacesEachTokenOnce) {
  // A name that isn't in this map is replaced by nothing, while a brace that never closes is kept:
  // "}{a" comes back unchanged.
  TokenValues values = {{"a", "A"}, {"b", "B"}, {"", "E"}, {"x y", "XY"}, {"loop", "{a}"}};
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"{a}-{b}", "A-B"},
      {"{A}", ""},                // case-sensitive
      {"{missing}!", "!"},
      {"{}", "E"},                // the empty name is a name
      {"{x y}{ a}", "XY"},        // not trimmed
      {"{a{b}}", "{aB}"},         // only {b} is a token
      {"{{a}}", "{A}"},
      {"}{a", "}{a"},
      {"{loop}", "{a}"},          // replacement text is not scanned again
      {"{a\nb}", ""},
      {"no tokens", "no tokens"},
  };
  for (const Case& c : cases) EXPECT_EQ(SubstituteTokens(c.text, values), c.want) << c.text;
}

TEST(TimestampValueTest, ZeroPadsEveryPart) { EXPECT_EQ(TimestampValue(Moment()), "2024-03-05 07:04:09"); }

TEST(RenderPreambleTest, Elements) {
  CapturedMatter captured{{"Lab {timestamp}", "Line 2", "Line 3", "Line 4", "Line 5"}, {}};
  struct Case {
    std::string name;
    std::vector<model::PreambleElement> elements;
    std::string want;
  } cases[] = {
      {"none", {}, ""},
      {"start_row puts X on line 5",
       {Lines({"Report"}), StartRow(5), Lines({"X"})},
       "Report\n\n\n\nX\n\n"},
      {"start_row 1 first adds nothing", {StartRow(1), Lines({"X"})}, "X\n\n"},
      {"start_row 2 first adds one line", {StartRow(2), Lines({"X"})}, "\nX\n\n"},
      {"start_row already passed", {Lines({"a", "b"}), StartRow(2), Lines({"X"})}, "a\nb\n\nX\n\n"},
      {"tokens in lines", {Lines({"At {timestamp}", "{Timestamp}|{count}"})},
       "At 2024-03-05 07:04:09\n|\n\n"},
      {"passthrough length 2", {Passthrough(2)}, "Lab {timestamp}\nLine 2\n\n"},
      {"passthrough length 0", {Passthrough(0)},
       "Lab {timestamp}\nLine 2\nLine 3\nLine 4\nLine 5\n\n"},
      {"passthrough negative", {Passthrough(-1)},
       "Lab {timestamp}\nLine 2\nLine 3\nLine 4\nLine 5\n\n"},
      {"passthrough too long", {Passthrough(9)},
       "Lab {timestamp}\nLine 2\nLine 3\nLine 4\nLine 5\n\n"},
      {"passthrough counts toward start_row", {Passthrough(1), StartRow(4), Lines({"X"})},
       "Lab {timestamp}\n\n\nX\n\n"},
      {"unknown type", {{"other", {"ignored"}, 3, 0}}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenderPreamble(c.elements, captured, Moment()), c.want) << c.name;
  }
  EXPECT_EQ(RenderPreamble({Passthrough(0), Lines({"X"})}, CapturedMatter{}, Moment()), "X\n\n")
      << "an empty capture appends nothing";
}

TEST(RenderFooterTest, Modes) {
  CapturedMatter captured{{}, {"End {timestamp}", "Signed"}};
  model::Footer lines{"lines", {"End of report", "Printed {timestamp}"}, std::nullopt};
  model::Footer pass{"passthrough", {}, std::nullopt};
  // The flag decides whether the row count reaches the text: with 12 rows, true gives "Total rows:
  // 12", and false leaves "{count}" without a value, so it vanishes.
  model::Footer counted{"marker", {}, model::FooterMarker{"Total rows: {count}", true}};
  model::Footer uncounted{"marker", {}, model::FooterMarker{"Total rows: {count}", false}};
  model::Footer empty_marker{"marker", {}, model::FooterMarker{"", true}};
  model::Footer no_marker{"marker", {"x"}, std::nullopt};
  model::Footer other{"bogus", {"x"}, std::nullopt};
  struct Case {
    const model::Footer* footer;
    // Binding a temporary CapturedMatter{} here works because brace initialization of an aggregate
    // extends its life to that of the array.
    const CapturedMatter& captured;
    std::string want;
  } cases[] = {
      {&lines, captured, "\nEnd of report\nPrinted 2024-03-05 07:04:09\n"},
      {&pass, captured, "\nEnd {timestamp}\nSigned\n"},
      {&pass, CapturedMatter{}, ""},
      {&counted, captured, "\nTotal rows: 12\n"},
      {&uncounted, captured, "\nTotal rows: \n"},
      {&empty_marker, captured, ""},
      {&no_marker, captured, ""},
      {&other, captured, ""},
      {nullptr, captured, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenderFooter(c.footer, c.captured, 12, Moment()), c.want)
        << (c.footer ? c.footer->mode : "null");
  }
}

TEST(BannerTest, SubstitutesOnlyWithValues) {
  TokenValues values = {{"a", "A"}};
  EXPECT_EQ(banner({"{a}"}, &values), "A\n\n");
  // A null map turns substitution off and keeps the braces, unlike a map without the name, which
  // would remove the token.
  EXPECT_EQ(banner({"{a}"}, nullptr), "{a}\n\n");
  EXPECT_EQ(banner({}, &values), "");
  EXPECT_EQ(footerBlock({"{a}"}, &values), "\nA\n");
  EXPECT_EQ(footerBlock({}, nullptr), "");
}

}  // namespace
}  // namespace corvane::format
