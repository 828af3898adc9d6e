/*
 * Checks how a template name becomes a template, which templates are refused and with what words,
 * and how a template is described to callers. loadTemplate resolves a name to a built-in
 * definition in normalised form, where a single table has been turned into a list of one section.
 * normalizeAndValidate and validateTableSpec are also called directly on hand-built templates, to
 * reach errors that the built-in ones do not cause. DescribeTemplate and templateSchemaOf produce
 * the schema, which TemplateSchemaJSON renders and the tests compare as exact text.
 */
#include "format/pdf/pdf_templates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/expect.h"

namespace corvane::format::pdf {
namespace {

using ::testing::ElementsAre;

// Letter case and surrounding white space are ignored, but the rest must match: "auto-detect"
// needs its hyphen, so "autodetect" and "auto detect" are not generic. The empty name is not
// generic either, as it stands for omega.
TEST(IsGenericTemplateTest, Names) {
  const struct {
    std::string name;
    bool want;
  } cases[] = {
      {"auto", true},         {"AUTO", true},       {"Generic", true},  {"auto-detect ", true},
      {"\tauto\n", true},     {"autodetect", false}, {"omega", false},  {"", false},
      {"auto detect", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isGenericTemplate(c.name), c.want) << c.name;
}

// The built-in definition has a single table, and loading moves it into Sections under the
// template's own name, leaving Table empty. Code that uses a loaded template can thus walk
// Sections alone. The empty anchor is allowed because this is the first section.
TEST(LoadTemplateTest, EmptyNameLoadsOmegaNormalisedToOneSection) {
  auto tmpl = loadTemplate("");
  ASSERT_OK(tmpl);
  EXPECT_EQ(tmpl->Name, "omega");
  EXPECT_TRUE(tmpl->Table.Markers.empty());
  ASSERT_EQ(tmpl->Sections.size(), 1u);
  EXPECT_EQ(tmpl->Sections[0].Name, "omega");
  EXPECT_EQ(tmpl->Sections[0].StartAnchor, "");
  EXPECT_THAT(tmpl->Sections[0].Table.Markers, ElementsAre("Analyte", "Cutoff", "Result"));
  // An ASSERT, because the lines below index the list. Label is the text printed in the report and
  // Field is the name it gets in the record.
  ASSERT_EQ(tmpl->HeaderFields.size(), 6u);
  EXPECT_EQ(tmpl->HeaderFields[0].Label, "PATIENT NAME");
  EXPECT_EQ(tmpl->HeaderFields[0].Field, "Patient Name");
}

TEST(LoadTemplateTest, BuiltInTemplatesHoldTheirTables) {
  auto tox = loadTemplate("tox-lcms");
  ASSERT_OK(tox);
  ASSERT_EQ(tox->Sections.size(), 3u);
  // Refers into the loaded template, so tox must stay alive while drugs is used. Markers and
  // columns pair by position: the printed "REF. RANGE" becomes "Reference Range".
  const pdfTableSpec& drugs = tox->Sections[1].Table;
  EXPECT_EQ(tox->Sections[1].StartAnchor, "Presumptive (Drug Screen)");
  EXPECT_THAT(drugs.Markers, ElementsAre("DRUG", "RESULTS", "REF. RANGE"));
  EXPECT_THAT(drugs.Columns, ElementsAre("Drug", "Result", "Reference Range"));
  EXPECT_EQ(drugs.ColumnGroups, 2);
  EXPECT_EQ(tox->HeaderFields[2].Label, "Lab Acc#:");

  auto metabolic = loadTemplate("metabolic");
  ASSERT_OK(metabolic);
  EXPECT_EQ(metabolic->Lab,
            "Metabolic panel report (standard CMP layout \u2014 anchors pending real-reference "
            "confirmation)");
  EXPECT_THAT(metabolic->Sections[1].Table.OptionalColumns, ElementsAre("Flag"));
}

// Names with path characters or a dot are refused as invalid before any lookup. The others are
// looked up exactly as given, so "Omega" and " omega" are unknown; unlike the generic names, they
// are neither lower-cased nor trimmed. The message escapes what it quotes, so the single backslash
// in the third name appears doubled.
TEST(LoadTemplateTest, BadNames) {
  const struct {
    std::string name, want;
  } cases[] = {
      {"../x", "pdf: invalid template name \"../x\""},
      {"omega.json", "pdf: invalid template name \"omega.json\""},
      {"a\\b", "pdf: invalid template name \"a\\\\b\""},
      {"Omega", "pdf: unknown template \"Omega\" (no embedded templates/Omega.json)"},
      {"autodetect", "pdf: unknown template \"autodetect\" (no embedded templates/autodetect.json)"},
      {" omega", "pdf: unknown template \" omega\" (no embedded templates/ omega.json)"},
  };
  for (const auto& c : cases) EXPECT_ERROR(loadTemplate(c.name), c.want);
}

// Sets only the two required lists and leaves the other members at their defaults, so a test
// changes just the member it is about.
pdfTableSpec table(std::vector<std::string> markers, std::vector<std::string> columns) {
  pdfTableSpec t;
  t.Markers = std::move(markers);
  t.Columns = std::move(columns);
  return t;
}

// The second argument supplies the name in the messages: these templates have no Name set, yet the
// errors say "x".
TEST(NormalizeAndValidateTest, TableAndSectionsAreExclusive) {
  pdfTemplate both;
  both.Table = table({"A"}, {"A"});
  both.Sections = {pdfSection{"s", "", table({"A"}, {"A"})}};
  EXPECT_ERROR(normalizeAndValidate(both, "x"),
               "pdf: template \"x\": set either table (single-section) or sections "
               "(multi-section), not both");
  pdfTemplate neither;
  EXPECT_ERROR(normalizeAndValidate(neither, "x"),
               "pdf: template \"x\": a table or a non-empty sections list is required");
  // A table with columns only still counts as a table (and is then refused for its markers).
  pdfTemplate columns_only;
  columns_only.Table.Columns = {"A"};
  EXPECT_ERROR(normalizeAndValidate(columns_only, "x"),
               "pdf: template \"x\" table: markers and columns are both required");
}

// The message counts sections from zero, so "section 1" is the second one.
TEST(NormalizeAndValidateTest, OnlyTheFirstSectionMayOmitItsAnchor) {
  pdfTemplate t;
  t.Sections = {pdfSection{"first", "", table({"A"}, {"A"})},
                pdfSection{"second", "", table({"A"}, {"A"})}};
  EXPECT_ERROR(normalizeAndValidate(t, "x"),
               "pdf: template \"x\": section 1 (\"second\") must set startAnchor (only the first "
               "section may omit it)");
  // The same object is used again after the refusal, so the failed call must have left both
  // sections in place.
  t.Sections[1].StartAnchor = "SECOND";
  EXPECT_OK(normalizeAndValidate(t, "x"));
}

TEST(ValidateTableSpecTest, Messages) {
  // Each call starts from a new valid table and applies one edit, so a case breaks a single rule
  // and cannot affect the next.
  auto with = [](auto edit) {
    pdfTableSpec t = table({"A", "B"}, {"a", "b"});
    edit(t);
    return t;
  };
  // An empty section name makes the message say "table" instead of naming a section. In the
  // optionalColumns case "b" passes and "B" is refused, which shows that entries are compared with
  // the columns a and b, case included, and not with the markers A and B.
  const struct {
    std::string section;
    pdfTableSpec t;
    std::string want;
  } cases[] = {
      {"", table({}, {"a"}), "pdf: template \"x\" table: markers and columns are both required"},
      {"S", table({"A"}, {"a", "b"}),
       "pdf: template \"x\" section \"S\": markers (1) and columns (2) must have equal length"},
      {"S", with([](pdfTableSpec& t) { t.OptionalColumns = {"b", "B"}; }),
       "pdf: template \"x\" section \"S\": optionalColumns entry \"B\" is not one of the declared "
       "columns"},
      {"S", with([](pdfTableSpec& t) { t.RowDelimiter = "gap"; }),
       "pdf: template \"x\" section \"S\": unsupported rowDelimiter \"gap\" (only \"baselineY\" "
       "is implemented)"},
      {"S", with([](pdfTableSpec& t) { t.ColumnGroups = -1; }),
       "pdf: template \"x\" section \"S\": columnGroups must be >= 1 (got -1)"},
  };
  for (const auto& c : cases) EXPECT_ERROR(validateTableSpec("x", c.section, c.t), c.want);
  // Zero column groups is accepted, although -1 is refused. Naming the one supported delimiter
  // outright is accepted as well.
  EXPECT_OK(validateTableSpec("x", "S", with([](pdfTableSpec& t) {
                                t.ColumnGroups = 0;
                                t.RowDelimiter = "baselineY";
                              })));
}

// ElementsAre compares the whole list in order, so adding a built-in template means extending this
// line.
TEST(ListTemplatesTest, AutoAndTheBuiltIns) {
  auto names = ListTemplates();
  ASSERT_OK(names);
  EXPECT_THAT(*names, ElementsAre("auto", "metabolic", "omega", "tox-lcms"));
}

// The name is recognised despite its leading blank and capitals, but the schema returns it
// unchanged. Of the six columns, Analyte and Result are the two not listed as optional.
TEST(DescribeTemplateTest, GenericNameKeepsItsSpelling) {
  auto schema = DescribeTemplate(" Auto-Detect");
  ASSERT_OK(schema);
  EXPECT_EQ(schema->Name, " Auto-Detect");
  EXPECT_EQ(schema->Lab, "");
  EXPECT_TRUE(schema->HeaderFields.empty());
  ASSERT_EQ(schema->Sections.size(), 1u);
  const SectionSchema& s = schema->Sections[0];
  EXPECT_EQ(s.Name, "Auto-detected analyte table");
  EXPECT_THAT(s.Columns,
              ElementsAre("Analyte", "Result", "Cutoff", "Reference Range", "Flag", "Units"));
  EXPECT_THAT(s.OptionalColumns, ElementsAre("Cutoff", "Reference Range", "Flag", "Units"));
  EXPECT_EQ(s.ColumnGroups, 1);
  // An empty lab is left out of the JSON, while an empty headerFields is still written as a list.
  EXPECT_EQ(util::json::Write(TemplateSchemaJSON(*schema)),
            R"({"name":" Auto-Detect","headerFields":[],"sections":[{"name":"Auto-detected analyte table","columns":["Analyte","Result","Cutoff","Reference Range","Flag","Units"],"optionalColumns":["Cutoff","Reference Range","Flag","Units"],"columnGroups":1}]})");
}

TEST(DescribeTemplateTest, NamedTemplates) {
  auto tox = DescribeTemplate("tox-lcms");
  ASSERT_OK(tox);
  // The schema lists record fields, not printed labels: the third entry is "Accession", where the
  // template's label is "Lab Acc#:".
  EXPECT_THAT(tox->HeaderFields,
              ElementsAre("Patient", "DOB", "Accession", "Collected", "Specimen Type"));
  ASSERT_EQ(tox->Sections.size(), 3u);
  EXPECT_EQ(tox->Sections[0].ColumnGroups, 1);
  EXPECT_EQ(tox->Sections[1].ColumnGroups, 2);
  EXPECT_EQ(tox->Sections[2].ColumnGroups, 1);

  // Here the schema shows the resolved name "omega" rather than the empty one asked for. Its JSON
  // has no optionalColumns key because the table declares none.
  auto empty = DescribeTemplate("");
  ASSERT_OK(empty);
  EXPECT_EQ(empty->Name, "omega");
  EXPECT_EQ(util::json::Write(TemplateSchemaJSON(*empty)),
            R"({"name":"omega","headerFields":["Patient Name","Patient DOB","Accession","Order Code","Collected","Provider"],"sections":[{"name":"omega","columns":["Analyte","Cutoff","Result"],"columnGroups":1}]})");

  EXPECT_ERROR(DescribeTemplate("nosuch"),
               "pdf: unknown template \"nosuch\" (no embedded templates/nosuch.json)");
}

// The first section leaves ColumnGroups at its default and must be described as 1, while the 3 of
// the second passes through unchanged.
TEST(DescribeTemplateTest, GroupsBelowOneAreDescribedAsOne) {
  pdfTemplate t;
  t.Name = "t";
  t.Sections = {pdfSection{"s", "", table({"A"}, {"a"})}, pdfSection{"u", "U", table({"A"}, {"a"})}};
  t.Sections[1].Table.ColumnGroups = 3;
  ASSERT_OK(normalizeAndValidate(t, "t"));
  const TemplateSchema schema = templateSchemaOf(t);
  EXPECT_EQ(schema.Sections[0].ColumnGroups, 1);
  EXPECT_EQ(schema.Sections[1].ColumnGroups, 3);
}

TEST(DescribeTemplateTest, JsonIsHtmlSafeAndLeavesOutEmptyOptionalKeys) {
  TemplateSchema schema{"t", "<lab> & co", {}, {SectionSchema{"s", "", {"a"}, {}, 1}}};
  EXPECT_EQ(util::json::Write(TemplateSchemaJSON(schema)),
            R"({"name":"t","lab":"\u003clab\u003e \u0026 co","headerFields":[],"sections":[{"name":"s","columns":["a"],"columnGroups":1}]})");
}

}  // namespace
}  // namespace corvane::format::pdf
