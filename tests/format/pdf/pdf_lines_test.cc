#include "format/pdf/pdf_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "format/pdf/pdf_lines_testing.h"
#include "testing/expect.h"

namespace corvane::format::pdf {
namespace {

using ::testing::ElementsAre;
using testing::lineOf;
using testing::readFixture;

tglyph at(double x, double y, std::string text = "x") { return tglyph{std::move(text), x, y, 5}; }

std::vector<double> baselines(const std::vector<line>& lines) {
  std::vector<double> ys;
  for (const line& ln : lines) ys.push_back(ln.Y);
  return ys;
}

std::vector<std::string> texts(const std::vector<line>& lines) {
  std::vector<std::string> out;
  for (const line& ln : lines) out.push_back(lineText(ln));
  return out;
}

TEST(ReconstructLinesTest, GlyphJoinsFirstOpenedLineWithinTolerance) {
  // 102.5 joins the line opened at 100; 105 is 5 away from it and opens a line above.
  auto lines = reconstructLines({at(0, 100, "a"), at(5, 102.5, "b"), at(10, 105, "c")}, 3);
  EXPECT_THAT(baselines(lines), ElementsAre(105, 100));
  EXPECT_THAT(texts(lines), ElementsAre("c", "ab"));
}

TEST(ReconstructLinesTest, ToleranceBoundIsInclusive) {
  EXPECT_EQ(reconstructLines({at(0, 100), at(5, 103)}, 3).size(), 1u);
  EXPECT_EQ(reconstructLines({at(0, 100), at(5, 103.01)}, 3).size(), 2u);
  EXPECT_EQ(reconstructLines({at(0, 100), at(5, 97)}, 3).size(), 1u);
}

TEST(ReconstructLinesTest, NonPositiveToleranceMeansThree) {
  EXPECT_EQ(reconstructLines({at(0, 100), at(5, 103)}, 0).size(), 1u);
  EXPECT_EQ(reconstructLines({at(0, 100), at(5, 103.5)}, -1).size(), 2u);
}

TEST(ReconstructLinesTest, FirstOpenedLineWinsWhenTwoQualify) {
  // 101.9 is within 3 of both 104 and 100; the line opened first takes it, though 100 is closer.
  auto lines = reconstructLines({at(0, 104, "u"), at(0, 100, "d"), at(5, 101.9, "m")}, 3);
  EXPECT_THAT(texts(lines), ElementsAre("um", "d"));
}

TEST(ReconstructLinesTest, EqualBaselinesAndEqualXKeepOpeningAndExtractorOrder) {
  auto lines = reconstructLines({at(20, 50, "b"), at(15, 50, "a"), at(20, 50, "c")}, 3);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lineText(lines[0]), "abc");
}

TEST(ReconstructLinesTest, GlyphsWithoutFinitePositionAreDropped) {
  auto lines = reconstructLines({at(NAN, 10, "n"), at(0, INFINITY, "i"), at(0, 10, "k")}, 3);
  EXPECT_THAT(texts(lines), ElementsAre("k"));
}

TEST(LineTextTest, GapsAreBlanksOnlyOnLinesWithoutBlankGlyphs) {
  // Advances of 5: a gap of 1.5 (0.3 of the median advance) or more is a blank.
  EXPECT_EQ(lineText(line{0, {at(0, 0, "A"), at(300, 0, "B")}}), "A B");
  EXPECT_EQ(lineText(line{0, {at(0, 0, "A"), at(6.5, 0, "B"), at(11.9, 0, "C"), at(18.3, 0, "D")}}),
            "A BCD");
  // A line with a blank glyph is spaced by its own blanks only.
  EXPECT_EQ(
      lineText(
          line{0, {at(0, 0, "A"), at(5, 0, " "), at(10, 0, " "), at(15, 0, "B"), at(300, 0, "C")}}),
      "A BC");
  // Without any positive advance no gap can be measured.
  EXPECT_EQ(lineText(line{0, {tglyph{"A", 0, 0, 0}, tglyph{"B", 50, 0, 0}}}), "AB");
  EXPECT_EQ(lineText(line{0, {at(0, 0, " "), at(5, 0, "\xef\xac\x81"), at(9, 0, " ")}}),
            "\xef\xac\x81");
}

TEST(CollapseWSTest, UnicodeWhiteSpaceCollapses) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {" \t\n ", ""},
      {"  a  b  ", "a b"},
      {"a\u00a0b", "a b"},          // no-break space
      {"a\u0085b", "a b"},          // next line
      {"a\u2003\u2029b", "a b"},    // em space, paragraph separator
      {"a\u200bb", "a\u200bb"},     // zero-width space is not white space
      {"a\vb\fc\rd", "a b c d"},
  };
  for (const auto& c : cases) EXPECT_EQ(collapseWS(c.in), c.want) << c.in;
}

TEST(IndexFromTest, FindsAtOrAfterOffset) {
  const struct {
    std::string s, needle;
    std::size_t offset;
    std::ptrdiff_t want;
  } cases[] = {
      {"abcabc", "bc", 0, 1}, {"abcabc", "bc", 2, 4}, {"abcabc", "bc", 5, -1},
      {"abc", "", 3, 3},      {"abc", "", 4, -1},     {"abc", "a", 4, -1},
      {"aBc", "b", 0, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(indexFrom(c.s, c.needle, c.offset), c.want) << c.s << " " << c.needle << c.offset;
  }
}

TEST(ColumnStartsTest, MarkersMustOccurLeftToRight) {
  const line header = lineOf(700, {{50, "Test"}, {180, "Result"}, {320, "Reference Range"}});
  EXPECT_THAT(*columnStarts(header, {"Test", "Result", "Reference Range"}),
              ElementsAre(50, 180, 320));
  EXPECT_FALSE(columnStarts(header, {"Result", "Test"}).has_value());
  EXPECT_FALSE(columnStarts(header, {"Test", "Flag"}).has_value());
  EXPECT_FALSE(columnStarts(header, {"test"}).has_value()) << "matching is case-sensitive";
}

TEST(ColumnStartsTest, MarkerInsideLongerWordCountsAndBlanksMustMatch) {
  const line header = lineOf(700, {{50, "Tests"}, {180, "Results"}});
  EXPECT_THAT(*columnStarts(header, {"Test", "Result"}), ElementsAre(50, 180));
  const line two_blanks = lineOf(700, {{50, "Reference  Range"}});
  EXPECT_FALSE(columnStarts(two_blanks, {"Reference Range"}).has_value());
  EXPECT_THAT(*columnStarts(lineOf(700, {{50, "Reference Range"}}), {"Reference  Range"}),
              ElementsAre(50))
      << "the marker's own white space is collapsed";
}

TEST(ColumnStartsTest, RepeatedMarkersFindSuccessiveOccurrences) {
  const line header = lineOf(700, {{50, "DRUG"}, {150, "RESULTS"}, {320, "DRUG"}, {420, "RESULTS"}});
  EXPECT_THAT(*columnStarts(header, {"DRUG", "RESULTS", "DRUG", "RESULTS"}),
              ElementsAre(50, 150, 320, 420));
}

TEST(CellsUnderColumnsTest, GlyphGoesToLastColumnStartingAtMostOneUnitRight) {
  const std::vector<double> starts = {100, 200};
  const struct {
    double x;
    std::vector<std::string> want;
  } cases[] = {
      {199, {"", "g"}},
      {198.9, {"g", ""}},
      {50, {"g", ""}},
      {500, {"", "g"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cellsUnderColumns(line{0, {at(c.x, 0, "g")}}, starts), c.want) << c.x;
  }
}

TEST(CellsUnderColumnsTest, GapsInsideACellAreBlanksOnLinesWithoutBlankGlyphs) {
  // "Vitamin D" drawn without a blank glyph, then "32" in the next column.
  line ln = lineOf(0, {{0, "Vitamin"}, {38, "D"}, {100, "32"}});
  EXPECT_THAT(cellsUnderColumns(ln, {0, 100}), ElementsAre("Vitamin D", "32"));
  // Column starts still come from the glyphs as drawn.
  EXPECT_THAT(*columnStarts(ln, {"VitaminD", "32"}), ElementsAre(0, 100));
}

TEST(CellsUnderColumnsTest, CellsAreCollapsed) {
  const line ln = lineOf(0, {{100, " Sodium  "}, {200, "140"}, {260, " "}});
  EXPECT_THAT(cellsUnderColumns(ln, {100, 200, 250}), ElementsAre("Sodium", "140", ""));
}

TEST(ExtractLinesTest, ReadsGlyphsOfRealReportTopDown) {
  auto lines = extractLines(readFixture("omega_report.pdf"));
  ASSERT_OK(lines);
  EXPECT_THAT(
      texts(*lines),
      ElementsAre("OMEGA LABORATORIES - TOXICOLOGY REPORT", "PATIENT NAMEDOE, JANEACCESSIONA123456",
                  "PATIENT DOB01/02/1980ORDER CODETOX-9",
                  "COLLECTED03/04/2024 08:15PROVIDERDr. A. Smith", "Analyte Cutoff Result",
                  "Amphetamines500 ng/mLNegative", "Cocaine Metabolite150 ng/mLPositive",
                  "Opiates300 ng/mLNegative", "(benzoylecgonine)", "* see note 1", "Page 1 of 1"));
  const line& header = (*lines)[4];
  EXPECT_DOUBLE_EQ(header.Y, 660);
  EXPECT_DOUBLE_EQ(header.Glyphs.front().X, 50);
  // Helvetica-Bold "A" is 722/1000 em wide at 10 points.
  EXPECT_NEAR(header.Glyphs.front().Adv, 7.22, 1e-9);
}

TEST(ExtractLinesTest, BlankGlyphsComeFromTheTextLayer) {
  auto lines = extractLines(readFixture("omega_report.pdf"));
  ASSERT_OK(lines);
  const line& row = (*lines)[6];  // "Cocaine Metabolite" drawn as one string
  ASSERT_GT(row.Glyphs.size(), 7u);
  EXPECT_EQ(row.Glyphs[7].Text, " ");
  EXPECT_GT(row.Glyphs[7].Adv, 0);
}

TEST(ExtractLinesTest, LinesOfPageTwoFollowPageOne) {
  auto lines = extractLines(readFixture("tox_lcms_report.pdf"));
  ASSERT_OK(lines);
  const auto all = texts(*lines);
  const auto page1_footer = std::find(all.begin(), all.end(), "Page 1 of 2");
  ASSERT_NE(page1_footer, all.end());
  // Page 2 opens at the very top (y 750) with the repeated header, yet follows page 1's footer.
  ASSERT_NE(page1_footer + 1, all.end());
  EXPECT_EQ(*(page1_footer + 1), "DRUGRESULTSREF. RANGEDRUGRESULTSREF. RANGE");
  EXPECT_EQ(all.back(), "Page 2 of 2");
}

TEST(ExtractLinesTest, PagesWithoutTextGiveNoLines) {
  auto lines = extractLines(readFixture("scanned_no_text.pdf"));
  ASSERT_OK(lines);
  EXPECT_TRUE(lines->empty());
}

// A page naming one 64 KiB stream 600 times is 39 MB of content from a file of 70 KB.
TEST(ExtractLinesTest, ContentPastThePageBoundFailsTheDocument) {
  EXPECT_ERROR(extractLines(testing::pdfNamingOneStream(1, 600, 64 << 10)),
               "pdf: page 1: content exceeds 33554432 bytes");
  EXPECT_OK(extractLines(testing::pdfNamingOneStream(2, 100, 64 << 10)));
}

// Pages are charged the most their streams could decode to (here 64 times their encoded
// length, 31 MB a page) until those bounds would pass the document's limit: then what they really
// decode to counts, and 100 pages of 480 KB each are read.
TEST(ExtractLinesTest, ContentBoundsGiveWayToCountsBeforeTheDocumentFails) {
  EXPECT_OK(extractLines(testing::pdfNamingOneStream(100, 1, 480 << 10, /*run_length=*/true)));
  EXPECT_ERROR(extractLines(testing::pdfNamingOneStream(1, 200, 300 << 10, /*run_length=*/true)),
               "pdf: page 1: content exceeds 33554432 bytes");
}

TEST(ExtractLinesTest, UnreadableDocumentsFail) {
  EXPECT_ERROR(extractLines(readFixture("not_a_pdf.pdf")),
               "pdf: not a readable PDF: the document is damaged (Couldn't read xref table)");
}

}  // namespace
}  // namespace corvane::format::pdf
