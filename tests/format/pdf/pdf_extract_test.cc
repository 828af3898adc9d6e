/*
 * Checks parsing driven by a named template, first through its helpers and then on whole pages.
 * Header fields are lifted by their labels, each section is looked up by its start anchor, and the
 * row of markers below that fixes where the columns start. Lines under it become records if their
 * required cells are filled, with the header fields placed before the columns. Sections are
 * searched in order, each from where the one before left off, so a missing or misplaced anchor
 * fails the whole parse.
 */
#include "format/pdf/pdf_extract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "format/pdf/pdf_lines_testing.h"
#include "testing/expect.h"
#include "testing/records.h"

namespace corvane::format::pdf {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using testing::lineOf;
using testing::Word;

using testrecords::Dump;

// Lines top down, 15 units apart, from y 780.
std::vector<line> page(const std::vector<std::vector<Word>>& rows) {
  std::vector<line> lines;
  double y = 780;
  for (const auto& words : rows) {
    lines.push_back(lineOf(y, words));
    // PDF y coordinates grow upwards, so a line further down the page has a smaller y.
    y -= 15;
  }
  return lines;
}

pdfTemplate loaded(const std::string& name) {
  auto t = loadTemplate(name);
  // ASSERT_TRUE can't be used in a function that returns a value. The streamed message is
  // evaluated only on failure, so error() isn't called on a template that loaded.
  EXPECT_TRUE(t.has_value()) << t.error().message();
  return *t;
}

TEST(LiftHeaderFieldsTest, LabelsOnOneLineSplitIt) {
  const std::vector<pdfHeaderField> fields = {{"Patient:", "Patient"}, {"DOB:", "DOB"},
                                              {"Unused:", "Unused"}, {"", "NoLabel"}};
  const auto values =
      liftHeaderFields(page({{{50, "Patient: DOE, JANE DOB: 01/02/1980"}}}), fields);
  // A value ends where the next label on the line begins, which cuts "DOE, JANE" off before
  // "DOB:". Labels that aren't found and empty labels add no entry. Entries come out sorted by
  // name, not in the order of the fields.
  EXPECT_THAT(values, ElementsAre(Pair("DOB", "01/02/1980"), Pair("Patient", "DOE, JANE")));
}

TEST(LiftHeaderFieldsTest, FirstNonEmptyValueWins) {
  const std::vector<pdfHeaderField> fields = {{"Patient:", "Patient"}, {"DOB:", "DOB"}};
  const auto values = liftHeaderFields(page({{{50, "Patient:"}, {300, "DOB: 1980"}},
                                             {{50, "Patient: FIRST"}},
                                             {{50, "Patient: SECOND DOB: 1999"}}}),
                                       fields);
  // On the first line nothing stands between "Patient:" and "DOB:", so Patient stays open until
  // the second line supplies FIRST. SECOND and 1999 come too late to replace anything.
  EXPECT_THAT(values, ElementsAre(Pair("DOB", "1980"), Pair("Patient", "FIRST")));
}

TEST(FindLineContainingTest, SearchesFromStartWithCollapsedAnchor) {
  const auto lines = page({{{50, "BASIC  PANEL"}}, {{50, "x"}}, {{50, "BASIC PANEL again"}}});
  EXPECT_EQ(findLineContaining(lines, 0, "BASIC   PANEL"), 0);
  // The index counts from the top of the page, not from the start position. A start just past the
  // last line gives -1.
  EXPECT_EQ(findLineContaining(lines, 1, "BASIC PANEL"), 2);
  EXPECT_EQ(findLineContaining(lines, 3, "BASIC PANEL"), -1);
  EXPECT_EQ(findLineContaining(lines, 0, "basic panel"), -1);
}

TEST(FindMarkerRowTest, FirstLineWithAllMarkersInOrder) {
  const auto lines = page({{{50, "Result"}, {200, "Analyte"}},
                           {{50, "Analyte"}, {200, "Result"}},
                           {{50, "Analyte"}, {300, "Result"}}});
  // The first line has both markers but in the wrong order, so the second is taken. The starts are
  // the x positions of the markers on that line, and they become the column starts.
  const markerRow row = findMarkerRow(lines, 0, {"Analyte", "Result"});
  EXPECT_EQ(row.index, 1);
  EXPECT_THAT(row.starts, ElementsAre(50, 200));
  EXPECT_EQ(findMarkerRow(lines, 3, {"Analyte"}).index, -1);
}

TEST(TableHelpersTest, GroupsMarkersAndRequiredColumns) {
  pdfTableSpec t;
  t.Markers = {"A", "B", "C"};
  t.Columns = {"a", "b", "c"};
  t.OptionalColumns = {"a", "c"};
  EXPECT_EQ(columnGroupsOf(t), 1);
  t.ColumnGroups = 2;
  EXPECT_EQ(columnGroupsOf(t), 2);
  EXPECT_THAT(repeatMarkers(t.Markers, 2), ElementsAre("A", "B", "C", "A", "B", "C"));
  // Column "a" is listed as optional but stays required because it is the first; "c" is dropped,
  // which leaves 0 and 1.
  EXPECT_THAT(requiredColumnIndexes(t), ElementsAre(0, 1)) << "the first column is always required";
  EXPECT_TRUE(isDataRow({"x", "y", ""}, {0, 1}));
  EXPECT_FALSE(isDataRow({"x", "", "z"}, {0, 1}));
  EXPECT_TRUE(isMarkerRow({"A", "B"}, {"A", "B"}));
  EXPECT_FALSE(isMarkerRow({"A", "b"}, {"A", "B"}));
}

TEST(ParseWithTemplateTest, OmegaRowsCarryHeaderFieldsFirst) {
  // The footnote and the Cocaine row lack a result and are dropped. The repeated header has all
  // three cells filled, so it must be recognised as a marker row or it would become a record.
  // Header fields that the page doesn't have are written empty, which gives every record the same
  // keys.
  const auto lines = page({
      {{50, "PATIENT NAME"}, {140, "DOE, JANE"}, {320, "ACCESSION"}, {400, "A1"}},
      {{50, "Analyte"}, {250, "Cutoff"}, {400, "Result"}},
      {{50, "Opiates"}, {250, "300"}, {400, "Negative"}},
      {{50, "* footnote under the first column"}},
      {{50, "Cocaine"}, {250, "150"}},
      {{50, "Analyte"}, {250, "Cutoff"}, {400, "Result"}},
      {{50, "THC"}, {250, "50"}, {400, "Positive"}},
  });
  auto records = parseWithTemplate(lines, loaded("omega"));
  ASSERT_OK(records);
  EXPECT_THAT(Dump(*records),
              ElementsAre("{Patient Name=DOE, JANE Patient DOB= Accession=A1 Order Code= "
                          "Collected= Provider= Analyte=Opiates Cutoff=300 Result=Negative}",
                          "{Patient Name=DOE, JANE Patient DOB= Accession=A1 Order Code= "
                          "Collected= Provider= Analyte=THC Cutoff=50 Result=Positive}"));
}

TEST(ParseWithTemplateTest, OptionalFlagMayBeEmpty) {
  const std::vector<Word> header = {
      {50, "Test"}, {180, "Result"}, {260, "Flag"}, {320, "Reference Range"}, {450, "Units"}};
  // Flag may be empty but Units may not, so Chloride is dropped while Sodium is kept. Both panels
  // share the same header, and ALT comes out once, so the first table has to stop at the second
  // anchor.
  const auto lines = page({
      {{50, "Patient: DOE"}},
      {{50, "BASIC METABOLIC PANEL"}},
      header,
      {{50, "Glucose"}, {180, "105"}, {260, "H"}, {320, "70-99"}, {450, "mg/dL"}},
      {{50, "Sodium"}, {180, "140"}, {320, "136-145"}, {450, "mmol/L"}},
      {{50, "Chloride"}, {180, "101"}, {260, "L"}, {320, "98-107"}},
      {{50, "HEPATIC FUNCTION PANEL"}},
      header,
      {{50, "ALT"}, {180, "22"}, {320, "7-56"}, {450, "U/L"}},
  });
  auto records = parseWithTemplate(lines, loaded("metabolic"));
  ASSERT_OK(records);
  const std::string head = "{Patient=DOE DOB= Accession= Collected= ";
  EXPECT_THAT(Dump(*records),
              ElementsAre(head + "Test=Glucose Result=105 Flag=H Reference Range=70-99 "
                                 "Units=mg/dL}",
                          head + "Test=Sodium Result=140 Flag= Reference Range=136-145 "
                                 "Units=mmol/L}",
                          head + "Test=ALT Result=22 Flag= Reference Range=7-56 Units=U/L}"));
}

TEST(ParseWithTemplateTest, ColumnGroupsSideBySideLeftFirst) {
  pdfTemplate t;
  t.Name = "two";
  t.Sections = {pdfSection{"Drugs", "", {}}};
  t.Sections[0].Table.Markers = {"DRUG", "RESULTS"};
  t.Sections[0].Table.Columns = {"Drug", "Result"};
  // The markers and columns describe one group, and the header line must show them twice. Each
  // line is read group by group, left before right, and a group with empty cells gives no record:
  // Cocaine has none on its right and PCP none on its left.
  t.Sections[0].Table.ColumnGroups = 2;
  const auto lines = page({
      {{50, "DRUG"}, {150, "RESULTS"}, {300, "DRUG"}, {400, "RESULTS"}},
      {{50, "Opiates"}, {150, "Negative"}, {300, "THC"}, {400, "Positive"}},
      {{50, "Cocaine"}, {150, "Negative"}},
      {{50, "DRUG"}, {150, "RESULTS"}, {300, "DRUG"}, {400, "RESULTS"}},
      {{300, "PCP"}, {400, "Negative"}},
  });
  auto records = parseWithTemplate(lines, t);
  ASSERT_OK(records);
  EXPECT_THAT(Dump(*records),
              ElementsAre("{Drug=Opiates Result=Negative}", "{Drug=THC Result=Positive}",
                          "{Drug=Cocaine Result=Negative}", "{Drug=PCP Result=Negative}"));
}

TEST(ParseWithTemplateTest, Failures) {
  const pdfTemplate metabolic = loaded("metabolic");
  const std::vector<Word> header = {
      {50, "Test"}, {180, "Result"}, {260, "Flag"}, {320, "Reference Range"}, {450, "Units"}};
  // The template wants both panels. Rows already read from the first don't save the parse when the
  // second anchor is missing, and an anchor that stands above the first panel counts as missing
  // because the search only moves down. A section without rows is no error in itself; the last
  // message is for when no section has any.
  const struct {
    std::string name;
    std::vector<line> lines;
    std::string want;
  } cases[] = {
      {"no lines", {},
       "pdf: template \"metabolic\": section \"Basic Metabolic Panel\" start anchor \"BASIC "
       "METABOLIC PANEL\" not found"},
      {"header missing", page({{{50, "BASIC METABOLIC PANEL"}}, {{50, "Test"}, {180, "Result"}}}),
       "pdf: template \"metabolic\": section \"Basic Metabolic Panel\" table header [Test Result "
       "Flag Reference Range Units] not found"},
      {"second anchor missing although the first section has rows",
       page({{{50, "BASIC METABOLIC PANEL"}},
             header,
             {{50, "Glucose"}, {180, "105"}, {320, "70-99"}, {450, "mg/dL"}}}),
       "pdf: template \"metabolic\": section \"Hepatic Function Panel\" start anchor \"HEPATIC "
       "FUNCTION PANEL\" not found"},
      {"anchor above the previous section is not found again",
       page({{{50, "HEPATIC FUNCTION PANEL"}}, {{50, "BASIC METABOLIC PANEL"}}, header}),
       "pdf: template \"metabolic\": section \"Hepatic Function Panel\" start anchor \"HEPATIC "
       "FUNCTION PANEL\" not found"},
      {"no rows", page({{{50, "BASIC METABOLIC PANEL"}}, header, {{50, "HEPATIC FUNCTION PANEL"}},
                        header, {{50, "footnote"}}}),
       "pdf: template \"metabolic\": no analyte rows found in any section"},
  };
  for (const auto& c : cases) {
    // Names the case in failures raised inside the macro below.
    SCOPED_TRACE(c.name);
    EXPECT_ERROR(parseWithTemplate(c.lines, metabolic), c.want);
  }
}

TEST(ParseWithTemplateTest, HeaderOfRepeatedGroupsIsNamedInFull) {
  auto records = parseWithTemplate(page({{{50, "Presumptive (Drug Screen)"}}}), [] {
    pdfTemplate t = loaded("tox-lcms");
    // With the first and last sections removed, the one line on the page is enough to satisfy the
    // anchor search. The parse then gets as far as the table header, and the error lists the three
    // markers twice, once for each group.
    t.Sections.erase(t.Sections.begin());
    t.Sections.pop_back();
    return t;
  }());
  EXPECT_ERROR(records,
               "pdf: template \"tox-lcms\": section \"Presumptive (Drug Screen)\" table header "
               "[DRUG RESULTS REF. RANGE DRUG RESULTS REF. RANGE] not found");
}

}  // namespace
}  // namespace corvane::format::pdf
