/*
 * Checks a reader that cuts each line into named fields by character widths and trims the blanks
 * around every value. Most tests share one three-field layout and compare records as one-line
 * texts, while those that look at skipped lines or errors read the surrounding matter as well.
 */
#include "format/fixed_width.h"

#include <gtest/gtest.h>

#include "testing/expect.h"
#include "testing/read_all.h"
#include "testing/records.h"

namespace corvane::format {
namespace {

using Strings = std::vector<std::string>;
using testrecords::Dump;
using testrecords::RecordOf;

// Code takes characters 0 to 3, Name 4 to 13 and Value 14 to 19; what follows is ignored. The
// first `skip` lines are not read as records.
FixedWidthReader Lab(std::int64_t skip = 0) {
  return FixedWidthReader({{"Code", 4}, {"Name", 10}, {"Value", 6}}, skip);
}

TEST(FixedWidthReaderTest, CutsLinesByCharacters) {
  struct Case {
    std::string input;
    Strings want;
  } cases[] = {
      {"GLU Glucose     98.5\n", {"{Code=GLU Name=Glucose Value=98.5}"}},
      {"GLU Glu", {"{Code=GLU Name=Glu Value=}"}},                       // short line
      {"NA  Sodium é    140   extra\n", {"{Code=NA Name=Sodium é Value=140}"}},
      {"CA  Ca\xff        2.2\n", {"{Code=CA Name=Ca\uFFFD Value=2.2}"}},  // invalid byte: one character
      {"K\t  Pot\r\nCL  Chloride  99\r\n", {"{Code=K Name=Pot Value=}", "{Code=CL Name=Chloride Value=99}"}},
      {"A   x\rB   y\n", {"{Code=A Name=x\rB   y Value=}"}},  // bare CR is no line end
      {"\n   \nGLU\n", {"{Code=GLU Name= Value=}"}},
  };
  for (const Case& c : cases) {
    auto r = testread::ReadRecords(Lab(), c.input);
    ASSERT_OK(r);
    EXPECT_EQ(Dump(*r), c.want) << testing::PrintToString(c.input);
  }
}

TEST(FixedWidthReaderTest, SkippedLinesAreCapturedAsTheyStand) {
  // Of the four lines after the two skipped ones, the blank one gives no record, which leaves
  // three. The short last lines still count as data, not as a footer.
  auto r =
      testread::ReadWithMatter(Lab(2), "LAB REPORT  \n  page 1\n\nGLU Glucose 1\nNA  Na\nK   K\n");
  ASSERT_OK(r);
  EXPECT_EQ(r->records.size(), 3u);
  EXPECT_EQ(r->matter.Preamble, (Strings{"LAB REPORT  ", "  page 1"}));
  EXPECT_TRUE(r->matter.Footer.empty());
}

TEST(FixedWidthReaderTest, RepeatedFieldNameKeepsFirstPlaceLastValue) {
  auto r = testread::ReadRecords(FixedWidthReader({{"A", 1}, {"B", 1}, {"A", 1}}, 0), "xyz");
  ASSERT_OK(r);
  EXPECT_EQ(Dump(*r), (Strings{"{A=z B=y}"}));
}

TEST(FixedWidthReaderTest, HugeWidthsDoNotOverflow) {
  // The end of B would be twice INT64_MAX, past what a signed 64-bit integer holds. A takes the
  // whole line, so B is left empty.
  auto r = testread::ReadRecords(FixedWidthReader({{"A", INT64_MAX}, {"B", INT64_MAX}}, 0), "abc");
  ASSERT_OK(r);
  EXPECT_EQ(Dump(*r), (Strings{"{A=abc B=}"}));
}

TEST(FixedWidthReaderTest, Errors) {
  struct Case {
    FixedWidthReader reader;
    std::string input;
    std::string want;
  } cases[] = {
      {FixedWidthReader(), "x", "fixedwidth: no fixedWidthFields configured for the source"},
      {FixedWidthReader({{"A", 1}, {"", 2}}, 0), "x", "fixedwidth: a field has an empty name"},
      {FixedWidthReader({{"A", 1}, {"B\n", 0}}, 0), "",
       "fixedwidth: field \"B\\n\" has width 0 (must be >= 1)"},
      {FixedWidthReader({{"A", -3}}, 0), "x", "fixedwidth: field \"A\" has width -3 (must be >= 1)"},
      {Lab(), "", "fixedwidth: empty input"},
      {Lab(), " \n\t\n \n", "fixedwidth: no data rows (all 4 lines were blank or skipped)"},
      {Lab(9), "a\nb\n", "fixedwidth: no data rows (all 3 lines were blank or skipped)"},
  };
  // The layout is checked before the input: the zero-width case has empty input, yet the width is
  // what gets reported. Line counts include the empty piece after a final line end, so "a\nb\n"
  // counts as 3 lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_ERROR(testread::ReadWithMatter(c.reader, c.input), c.want);
  }
}

}  // namespace
}  // namespace corvane::format
