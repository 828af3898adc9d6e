/*
 * Checks the heuristics that find result tables in positioned PDF text without a template, from
 * single glyphs up to a whole parse. Glyphs are joined into tokens by the gaps between them, a
 * line of tokens is tested for being a header, and the header's column starts become the
 * boundaries that cut later lines into cells. A line becomes a record when its cells pass the
 * tests for analyte names and results. "Label: value" pairs found in the text are put in front of
 * the columns of each record.
 */
#include "format/pdf/pdf_detect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "format/pdf/pdf_lines_testing.h"
#include "testing/expect.h"
#include "testing/records.h"

namespace corvane::format::pdf {
namespace {

using ::testing::ElementsAre;
using testing::lineOf;
using ::testing::Pair;
using testrecords::Dump;

// Glyphs start 20 apart whatever their advance, so the cases differ in their advances and not in
// where the glyphs start.
line withAdvances(const std::vector<double>& advances) {
  line ln;
  double x = 0;
  for (double a : advances) {
    ln.Glyphs.push_back(tglyph{"x", x, 0, a});
    x += 20;
  }
  return ln;
}

TEST(AdaptiveGapThresholdTest, MedianAdvanceScaledWithFloor) {
  // The threshold is 0.6 times the median advance. With an even count the upper middle value is
  // taken: 5, 5, 6, 6 gives 6 and so 3.6, where averaging the middle pair would give 3.3. Advances
  // of 2 would give 1.2, which is raised to the floor of 2. Without a positive advance the result
  // is 4.
  EXPECT_DOUBLE_EQ(adaptiveGapThreshold(withAdvances({5, 5, 6, 6})), 3.6);
  EXPECT_DOUBLE_EQ(adaptiveGapThreshold(withAdvances({6, 5, 6, 5})), 3.6);
  EXPECT_DOUBLE_EQ(adaptiveGapThreshold(withAdvances({2, 2, 2})), 2);
  EXPECT_DOUBLE_EQ(adaptiveGapThreshold(withAdvances({0, -1})), 4);
  EXPECT_DOUBLE_EQ(adaptiveGapThreshold(line{}), 4);
}

TEST(TokenizeLineTest, GapsAtLeastTheThresholdSplitTokens) {
  // Advances of 5: threshold 3. "ab" touch; "c" starts 3 after b's end; "d" 2.9 after c's end.
  line ln{0,
          {{"a", 0, 0, 5}, {"b", 5, 0, 5}, {"c", 13, 0, 5}, {"d", 20.9, 0, 5}, {" ", 30, 0, 5}}};
  const auto tokens = tokenizeLine(ln);
  // The blank at 30 starts 4.1 after d ends at 25.9, enough for a token of its own, yet the count
  // stays at two: a token of blanks alone is dropped.
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].text, "ab");
  EXPECT_EQ(tokens[1].text, "cd");
  EXPECT_DOUBLE_EQ(tokens[1].x, 13);
  EXPECT_TRUE(tokenizeLine(line{}).empty());
}

TEST(NormalizeTokTest, StripsPunctuationAtEndsAndLowers) {
  EXPECT_EQ(normalizeTok("  (Result):  "), "result");
  // Only the ends are stripped, so the period inside stays, while the run of blanks shrinks to
  // one.
  EXPECT_EQ(normalizeTok("[Ref.  Range]|"), "ref. range");
  EXPECT_EQ(normalizeTok("::"), "");
  EXPECT_EQ(normalizeTok("CUT-OFF;"), "cut-off");
}

TEST(AliasMatchAtTest, AccumulatesTokensUntilAsLongAsTheAlias) {
  const std::vector<std::string> toks = {"reference", "range", "test name", "", "units"};
  // The result is the number of tokens used, with 0 for no match. "reference" is shorter than the
  // alias, so "range" is joined to it with a blank, and the two together match.
  EXPECT_EQ(aliasMatchAt(toks, 0, "Reference Range"), 2u);
  EXPECT_EQ(aliasMatchAt(toks, 0, "Reference"), 1u);
  EXPECT_EQ(aliasMatchAt(toks, 2, "Test"), 0u) << "test name is longer than the alias";
  EXPECT_EQ(aliasMatchAt(toks, 3, "Units"), 2u) << "an empty first token leaves it empty";
  EXPECT_EQ(aliasMatchAt(toks, 4, "Unit"), 0u);
}

TEST(CountRoleOccurrencesTest, CountsSingleTokenMatches) {
  // "results" counts as "Result" too, which makes two. A role that isn't known counts as 0.
  EXPECT_EQ(countRoleOccurrences({"drug", "result", "ref", "drug", "results"}, "Result"), 2);
  EXPECT_EQ(countRoleOccurrences({"result"}, "Nope"), 0);
}

// "#" one unit wide at 50, then Result at `result_x` and Units at 200 (glyphs 5 wide: the gap
// threshold is 3, so "#" stays a token of its own).
line narrowLead(double result_x) {
  line ln = lineOf(700, {{result_x, "Result"}, {200, "Units"}});
  // Inserting at the front keeps the glyphs in order of x, as "#" lies left of both words.
  ln.Glyphs.insert(ln.Glyphs.begin(), tglyph{"#", 50, 700, 1});
  return ln;
}

// Names and starts run in parallel, one entry per column, and both are expected to be empty when
// ok is false.
struct HeaderCase {
  std::string name;
  line ln;
  bool ok;
  std::vector<std::string> names;
  std::vector<double> starts;
};

TEST(DetectGenericHeaderTest, Cases) {
  // The 6 unit limit is measured from the line start at 50. Result at 56.5 is 6.5 away, which
  // leaves room for an analyte column starting at 50. At 55 it is only 5 away, no analyte column
  // is added, and the line is refused as a header.
  const HeaderCase cases[] = {
      {"Test Name is one token, so the analyte column is put in front",
       lineOf(700, {{50, "Test Name"}, {200, "Result"}, {300, "Reference Range"}, {430, "Units"}}),
       true,
       {"Analyte", "Result", "Reference Range", "Units"},
       {50, 200, 300, 430}},
      {"labelled analyte column",
       lineOf(700, {{50, "Analyte"}, {200, "Cutoff"}, {300, "Result"}}),
       true,
       {"Analyte", "Cutoff", "Result"},
       {50, 200, 300}},
      {"result named twice (tables side by side)",
       lineOf(700, {{50, "Drug"}, {150, "Result"}, {300, "Drug"}, {400, "Result"}}),
       false,
       {},
       {}},
      {"no result column", lineOf(700, {{50, "Analyte"}, {200, "Cutoff"}}), false, {}, {}},
      {"one token", lineOf(700, {{50, "Analyte Result"}}), false, {}, {}},
      {"first match within 6 units of the line start gets no analyte in front",
       narrowLead(55), false, {}, {}},
      {"first match more than 6 units right of the line start", narrowLead(56.5), true,
       {"Analyte", "Result", "Units"}, {50, 56.5, 200}},
  };
  for (const HeaderCase& c : cases) {
    const genericHeader h = detectGenericHeader(c.ln);
    EXPECT_EQ(h.ok, c.ok) << c.name;
    EXPECT_EQ(h.names, c.names) << c.name;
    EXPECT_EQ(h.starts, c.starts) << c.name;
  }
}

TEST(ColumnBoundariesTest, MarginIsAFifthOfTheGapClamped) {
  // The first start is kept, and each later one moves left by a fifth of the gap before it, held
  // between 4 and 18. The gap of 10 would give 2, so 60 becomes 56; the gap of 50 gives 10, so 110
  // becomes 100; the gap of 200 would give 40, so 310 becomes 292.
  EXPECT_THAT(columnBoundaries({50, 60, 110, 310}), ElementsAre(50, 56, 100, 292));
  EXPECT_THAT(columnBoundaries({7}), ElementsAre(7));
  EXPECT_TRUE(columnBoundaries({}).empty());
}

TEST(RowTestsTest, PlausibleResultAndValueShape) {
  // The two tests are independent and each lets through cells that the other refuses. "Pending"
  // has the shape of a value but says nothing that counts as a result, while "Positive for drug
  // class" names a result but is too wordy. "Lowest" isn't plausible because "low" has to be a
  // whole word.
  const struct {
    std::string cell;
    bool plausible, shaped;
  } cases[] = {
      {"12.5", true, true},          {"Negative", true, true},     {"NEG", true, true},
      {"Not Detected", true, true},  {"Positive (A)", true, true}, {"Pending", false, true},
      {"Positive for drug class", true, false},
      {"", false, true},             {"High: see note", true, false},
      {"Lowest", false, true},       {"non-reactive", true, true},
      {"ABCDEFGHIJKLMNOPQ", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plausibleResult(c.cell), c.plausible) << c.cell;
    EXPECT_EQ(valueShaped(c.cell), c.shaped) << c.cell;
  }
}

TEST(RowTestsTest, AnalyteNames) {
  // A name may start with a lower-case letter if a capital follows at once, as in "eGFR" or "pH".
  // A capital in a later word doesn't help "free T4". Header words are matched whole, so "Units of
  // measure" is refused but "Unitary" passes.
  const struct {
    std::string cell;
    bool want;
  } cases[] = {
      {"Amphetamine", true},
      {"6-MAM", true},
      {"THC COOH", true},
      {"amphetamine", false},
      {"Comment: see below", false},
      {"eGFR", true},
      {"pCO2", true},
      {"iCa total", true},
      {"pH", true},
      {"free T4", false},
      {"\u00b5Alb", false},
      {"Reference Range", false},
      {"Results", false},
      {"Units of measure", false},
      {"Unitary", true},
      {"Analyte", false},
      {"Test", true},
      {"One two three four five six", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looksLikeAnalyteName(c.cell), c.want) << c.cell;
}

TEST(RowTestsTest, WholeWordContains) {
  EXPECT_TRUE(wholeWordContains("trace amount", "trace"));
  // The first two hits lie inside "lowlow", so the search has to go on to the last word. Only
  // letters join a hit to its surroundings; a digit before it, as in "12neg", still leaves a whole
  // word.
  EXPECT_TRUE(wholeWordContains("lowlow low", "low"));
  EXPECT_TRUE(wholeWordContains("(pos)", "pos"));
  EXPECT_TRUE(wholeWordContains("12neg", "neg"));
  EXPECT_FALSE(wholeWordContains("posterior", "pos"));
}

TEST(RowTestsTest, GenericIsDataRow) {
  EXPECT_TRUE(genericIsDataRow({"Glucose", "105"}, 1));
  // The second argument is the index of the result column. An index past the last cell, here or in
  // an empty row, makes the row fail instead of being read.
  EXPECT_FALSE(genericIsDataRow({"Glucose", "105"}, 2));
  EXPECT_FALSE(genericIsDataRow({}, 0));
  EXPECT_FALSE(genericIsDataRow({"Glucose", "Pending"}, 1));
}

TEST(ExtractDocFieldsTest, LabelsAndValues) {
  // A label can span several words, so "Jane Doe DOB" becomes the label of the date, and
  // "Patient", left with no value, yields no pair. Values may have up to 40 characters; one of 41
  // drops the pair.
  const struct {
    std::string text;
    std::vector<std::pair<std::string, std::string>> want;
  } cases[] = {
      {"Collected: 01/02/2024 Received: 01/03/2024",
       {{"Collected", "01/02/2024"}, {"Received", "01/03/2024"}}},
      {"Patient: Jane Doe DOB: 01/02/1980", {{"Jane Doe DOB", "01/02/1980"}}},
      {"Note: " + std::string(41, 'x'), {}},
      {"Note: " + std::string(40, 'x'), {{"Note", std::string(40, 'x')}}},
      {"lower: case", {}},
      {"A: one letter label", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extractDocFields({lineOf(700, {{50, c.text}})}), c.want) << c.text;
  }
}

TEST(ExtractDocFieldsTest, FirstOccurrenceWinsAndOrderIsFirstAppearance) {
  const auto fields = extractDocFields({lineOf(700, {{50, "Site: North"}}),
                                        lineOf(680, {{50, "Account: 7"}}),
                                        lineOf(660, {{50, "Site: South"}})});
  EXPECT_THAT(fields, ElementsAre(Pair("Site", "North"), Pair("Account", "7")));
}

TEST(ParseGenericTest, FewerThanTwelveGlyphsIsNoTextLayer) {
  // "Result" and "12345" make 11 characters, one short of the limit.
  EXPECT_ERROR(parseGeneric({lineOf(700, {{50, "Result"}, {200, "12345"}})}),
               "pdf: no text layer found \u2014 this looks like a scanned/image PDF; OCR is not "
               "supported yet");
}

TEST(ParseGenericTest, NoTableFound) {
  // This line is long enough to pass the text layer check, so the missing header is what fails.
  EXPECT_ERROR(parseGeneric({lineOf(700, {{50, "Just a letter, nothing tabular"}})}),
               "pdf: no standard analyte/result table found \u2014 this report's layout isn't "
               "supported yet (if it's a known lab format, pick a named layout template)");
}

TEST(ParseGenericTest, TwoTablesEachWithItsOwnColumns) {
  // "Test" and "Compound" both come out as Analyte. The note between the rows is skipped without
  // ending the table, and the second header replaces the columns for the lines below it. The
  // Collected pair is carried into the records of both tables.
  const std::vector<line> lines = {
      lineOf(760, {{50, "Collected: 01/02/2024"}}),
      lineOf(740, {{50, "Test"}, {200, "Result"}, {300, "Units"}}),
      lineOf(725, {{50, "Glucose"}, {200, "105"}, {300, "mg/dL"}}),
      lineOf(710, {{50, "note: fasting"}}),
      lineOf(695, {{50, "Sodium"}, {200, "140"}, {300, "mmol/L"}}),
      lineOf(660, {{50, "Compound"}, {200, "Cutoff"}, {300, "Result"}}),
      lineOf(645, {{50, "Opiates"}, {200, "300"}, {300, "Negative"}}),
  };
  auto tables = parseGeneric(lines);
  ASSERT_OK(tables);
  EXPECT_THAT(Dump(tables->records),
              ElementsAre("{Collected=01/02/2024 Analyte=Glucose Result=105 Units=mg/dL}",
                          "{Collected=01/02/2024 Analyte=Sodium Result=140 Units=mmol/L}",
                          "{Collected=01/02/2024 Analyte=Opiates Cutoff=300 Result=Negative}"));
}

TEST(ParseGenericTest, ColumnNamedLikeADocumentLabelOverwritesInPlace) {
  const std::vector<line> lines = {
      lineOf(760, {{50, "Result: see below  Lab: X"}}),
      lineOf(740, {{50, "Analyte"}, {200, "Result"}}),
      lineOf(725, {{50, "Glucose"}, {200, "105"}}),
  };
  auto tables = parseGeneric(lines);
  ASSERT_OK(tables);
  ASSERT_EQ(tables->records.size(), 1u);
  // The line at the top yields Result and Lab first. The row's 105 then replaces "see below" where
  // it stands, so Result stays in front of Analyte.
  EXPECT_EQ(Dump(tables->records[0]), "{Result=105 Lab=X Analyte=Glucose}");
}

TEST(ParseGenericTest, LinesThatLookLikeResultsButFailTheRowTestsAreCounted) {
  const std::vector<line> lines = {
      lineOf(740, {{50, "Test"}, {200, "Result"}, {300, "Units"}}),
      lineOf(725, {{50, "Glucose"}, {200, "105"}, {300, "mg/dL"}}),
      lineOf(710, {{50, "amphetamine"}, {200, "Negative"}}),  // all lower case: no analyte
      lineOf(695, {{50, "note: fasting"}}),                   // nothing in the result column
      lineOf(680, {{50, "Sodium"}, {200, "140 see comment below"}}),  // too long for a result
  };
  auto tables = parseGeneric(lines);
  ASSERT_OK(tables);
  EXPECT_EQ(tables->records.size(), 1u);
  // Glucose is the only record, and the dropped lines don't make the parse fail. Only lines with
  // something in the result column are counted, which leaves out the note, and the text kept is
  // that of the first one, its cells joined by a blank.
  EXPECT_EQ(tables->near_misses, 2u);
  EXPECT_EQ(tables->first_near_miss, "amphetamine Negative");
}

}  // namespace
}  // namespace corvane::format::pdf
