// Decoding a transform spec: the user-JSON conventions and the two custom decoders.
#include <gtest/gtest.h>

#include <string>

#include "model/spec.h"
#include "testing/expect.h"

namespace corvane::model {
namespace {

using StringMap = std::vector<std::pair<std::string, std::string>>;

// A valid spec whose single output "lab" carries `extra` keys.
std::string specWithOutputKeys(const std::string& extra, const std::string& source = "csv") {
  // The extra keys follow target inside the output object, and the comma is added only when there
  // are some, so an empty string still gives valid JSON. Nothing is escaped: callers pass ready
  // JSON fragments, which lets them repeat a key or give it a value of the wrong type.
  return R"({"id": "s", "version": "1", "source": {"format": ")" + source +
         R"("}, "outputs": [{"name": "lab", "target": {"format": "csv", "columns": [{"name": "Test"}]})" +
         (extra.empty() ? "" : ", " + extra) + "}]}";
}

// Writes each element as {type [lines] start_row length} with nothing between elements, so a
// single string comparison covers both content and order. A number that was not given shows as 0:
// two lines a and b come out as {lines [a,b] 0 0}.
std::string preambleDump(const std::vector<PreambleElement>& elements) {
  std::string out;
  for (const PreambleElement& e : elements) {
    out += "{" + e.type + " [";
    for (std::size_t i = 0; i < e.lines.size(); ++i) out += (i ? "," : "") + e.lines[i];
    out += "] " + std::to_string(e.start_row) + " " + std::to_string(e.length) + "}";
  }
  return out;
}

TEST(SpecDecodeTest, ReadsEveryKeyOfTheDocument) {
  // Keys for different formats may stand together: a fixedwidth source is accepted here with
  // pdfTemplate and headerRow beside its field list. The output has neither inject nor preamble,
  // so the checks on those two see their unset state.
  const std::string doc = R"({
    "id": "lab-results", "version": "2",
    "source": {"format": "fixedwidth", "columns": [{"name": "A", "type": "string"}],
               "headerRow": 3, "pdfTemplate": "generic", "skipLines": 2,
               "fixedWidthFields": [{"name": "Test", "width": 10}, {"name": "Result", "width": 8}]},
    "mappings": [{"op": "rename", "source": "A", "source_aliases": ["a1", ""], "target": "B",
                  "targets": ["x", "y"], "config": {"value": 1}}],
    "outputs": [{
      "name": "lab", "pad_unrouted": true,
      "filter": {"any": [{"field": "F", "op": "eq", "value": "1"},
                         {"not": {"field": "G", "op": "in", "values": ["a", "b"]}}]},
      "mappings": [{"op": "sequence", "target": "Seq"}],
      "section": {"by": "Test", "title_template": "{section}", "continuous_numbering": true},
      "sort": {"by": "Test", "order": ["GLU", "NA"]},
      "footer": {"mode": "marker", "lines": ["l"], "marker": {"text": "END {count}", "count": true}},
      "target": {"format": "pdf", "columns": [{"name": "Test", "header": "Analyte"}, {"name": "Result"}]}
    }]})";
  auto spec = ParseSpec(doc);
  // The lines below dereference spec, so a failed parse has to end the test here.
  ASSERT_OK(spec);
  EXPECT_EQ(spec->id, "lab-results");
  EXPECT_EQ(spec->version, "2");
  EXPECT_EQ(spec->source.format, "fixedwidth");
  EXPECT_EQ(spec->source.columns.at(0).type, "string");
  EXPECT_EQ(spec->source.header_row, 3);
  EXPECT_EQ(spec->source.pdf_template, "generic");
  EXPECT_EQ(spec->source.skip_lines, 2);
  ASSERT_EQ(spec->source.fixed_width_fields.size(), 2u);
  EXPECT_EQ(spec->source.fixed_width_fields[1].name, "Result");
  EXPECT_EQ(spec->source.fixed_width_fields[1].width, 8);

  const Mapping& m = spec->mappings.at(0);
  EXPECT_EQ(m.op, "rename");
  EXPECT_EQ(m.source, "A");
  EXPECT_EQ(m.source_aliases, (std::vector<std::string>{"a1", ""}));
  EXPECT_EQ(m.target, "B");
  EXPECT_EQ(m.targets, (std::vector<std::string>{"x", "y"}));
  // The config is held as the document's text, down to the space after the colon, and not as a
  // parsed value.
  EXPECT_EQ(m.config, R"({"value": 1})");

  const Output& o = spec->outputs.at(0);
  EXPECT_TRUE(o.pad_unrouted);
  ASSERT_TRUE(o.filter.has_value());
  // The size, and then the pointer to the negated child, are asserted instead of expected because
  // the following lines index and dereference them.
  ASSERT_EQ(o.filter->any.size(), 2u);
  ASSERT_NE(o.filter->any[1].not_, nullptr);
  EXPECT_EQ(o.filter->any[1].not_->values, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(o.mappings.at(0).op, "sequence");
  // An empty string marks a mapping without config. It cannot be mistaken for a written value,
  // since no JSON value has empty text.
  EXPECT_EQ(o.mappings.at(0).config, "");
  ASSERT_TRUE(o.section.has_value());
  EXPECT_EQ(o.section->title_template, "{section}");
  EXPECT_TRUE(o.section->continuous_numbering);
  ASSERT_TRUE(o.sort.has_value());
  EXPECT_EQ(o.sort->order, (std::vector<std::string>{"GLU", "NA"}));
  ASSERT_TRUE(o.footer.has_value());
  EXPECT_EQ(o.footer->lines, (std::vector<std::string>{"l"}));
  ASSERT_TRUE(o.footer->marker.has_value());
  EXPECT_EQ(o.footer->marker->text, "END {count}");
  EXPECT_TRUE(o.footer->marker->count);
  EXPECT_FALSE(o.inject.has_value());
  EXPECT_TRUE(o.preamble.empty());
  EXPECT_EQ(o.target.ColumnNames(), (std::vector<std::string>{"Test", "Result"}));
  // A column without a header is labelled with its name: Test becomes Analyte, while Result stays
  // Result.
  EXPECT_EQ(o.target.HeaderLabels(), (std::vector<std::string>{"Analyte", "Result"}));
}

// Letter case is ignored but underscores are not: HEADERROW is read as headerRow, while header_row
// is an unknown key. The spelling also depends on the object, so a mapping knows source_aliases
// and skips sourceAliases. An unknown key may hold a value of any type, as the object under
// comment does.
TEST(SpecDecodeTest, KeysMatchExactlyOrIgnoringCaseAndUnknownKeysAreIgnored) {
  const std::string doc = R"({"ID": "s", "Version": "1", "comment": {"any": ["thing"]},
    "SOURCE": {"format": "csv", "HEADERROW": 2, "header_row": "ignored"},
    "mappings": [{"OP": "passthrough", "SOURCE_ALIASES": ["x"], "sourceAliases": ["ignored"], "note": 1}],
    "Outputs": [{"name": "lab", "Target": {"format": "csv", "columns": [{"name": "T", "width": "?"}]},
                 "filter": {"FIELD": "T", "Op": "exists", "why": null}}]})";
  auto spec = ParseSpec(doc);
  ASSERT_OK(spec);
  EXPECT_EQ(spec->id, "s");
  // Had header_row been matched as well, its string value would have failed the decoding of an
  // integer.
  EXPECT_EQ(spec->source.header_row, 2);
  EXPECT_EQ(spec->mappings.at(0).op, "passthrough");
  EXPECT_EQ(spec->mappings.at(0).source_aliases, (std::vector<std::string>{"x"}));
  EXPECT_EQ(spec->outputs.at(0).filter->op, "exists");
}

// A later scalar or list replaces the earlier one, while a later object is merged into it key by
// key. ID counts as a repeat of id, since the two differ only in case.
TEST(SpecDecodeTest, RepeatedKeysTakeTheLaterValueAndObjectsMerge) {
  const std::string doc = R"({"id": "first", "ID": "second", "version": "1",
    "source": {"format": "tsv"}, "source": {"headerRow": 4},
    "mappings": [{"op": "a"}, {"op": "b"}], "mappings": [{"op": "c"}],
    "outputs": [{"name": "lab", "target": {"format": "csv", "columns": [{"name": "T"}]},
                 "section": {"by": "T"}, "section": {"title_template": "x"},
                 "inject": {"dedup_on": "T", "constants": {"A": "1", "B": "2"}},
                 "inject": {"names": ["n"], "constants": {"A": "3"}}}]})";
  auto spec = ParseSpec(doc);
  ASSERT_OK(spec);
  EXPECT_EQ(spec->id, "second");
  // The format comes from the first source object and the header row from the second.
  EXPECT_EQ(spec->source.format, "tsv");
  EXPECT_EQ(spec->source.header_row, 4);
  // Lists are not joined: the later one drops both a and b.
  ASSERT_EQ(spec->mappings.size(), 1u);
  EXPECT_EQ(spec->mappings[0].op, "c");
  const Output& o = spec->outputs.at(0);
  EXPECT_EQ(o.section->by, "T");
  EXPECT_EQ(o.section->title_template, "x");
  ASSERT_EQ(o.inject->rows.size(), 1u);
  // The constants merge too, so A takes 3 but keeps its place ahead of B. The row needs dedup_on
  // from the first inject object and names from the second, so it can be built only once both have
  // been read: T=n, then A=3 and B=2.
  EXPECT_EQ(o.inject->rows[0].values, (StringMap{{"T", "n"}, {"A", "3"}, {"B", "2"}}));
}

// A column given twice keeps its first place and takes the later words, as other maps of a spec.
TEST(SpecDecodeTest, ColumnAliasesKeepTheDocumentsOrder) {
  auto spec = ParseSpec(R"({"id": "s", "version": "1",
    "source": {"format": "pdf", "pdfTemplate": "auto", "pdfColumnAliases": {
      "Units": ["U"], "Analyte": ["Component"], "Units": ["Unit of measure", "UoM"]}},
    "outputs": [{"name": "lab", "target": {"format": "csv", "columns": [{"name": "Analyte"}]}}]})");
  ASSERT_OK(spec);
  using Aliases = std::vector<std::pair<std::string, std::vector<std::string>>>;
  // The aliases are a list of pairs, so this comparison checks order as well as content. The later
  // list for Units replaces the earlier one instead of extending it, and U is gone.
  EXPECT_EQ(spec->source.pdf_column_aliases,
            (Aliases{{"Units", {"Unit of measure", "UoM"}}, {"Analyte", {"Component"}}}));
}

// A null counts as an absent key for numbers, lists, objects and booleans alike. Inside a list it
// behaves differently, because there it still takes up a place.
TEST(SpecDecodeTest, NullLeavesTheDefault) {
  auto spec = ParseSpec(R"({"id": "s", "version": "1", "mappings": null,
    "source": {"format": "csv", "headerRow": null, "columns": null},
    "outputs": [{"name": "lab", "filter": null, "section": null, "sort": null, "footer": null,
                 "inject": null, "pad_unrouted": null, "preamble": null,
                 "mappings": [{"op": "x", "config": null, "source_aliases": [null, "b"]}],
                 "target": {"format": "csv", "columns": [{"name": "T", "header": null}, null]}}]})");
  ASSERT_OK(spec);
  // Zero is the value that stands for auto-detection of the header row.
  EXPECT_EQ(spec->source.header_row, 0);
  const Output& o = spec->outputs.at(0);
  // A single expression covers five optional members and one flag; an empty object in place of an
  // unset optional would make it true.
  EXPECT_FALSE(o.filter || o.section || o.sort || o.footer || o.inject || o.pad_unrouted);
  // The word null is not stored as config text, although other values are kept as written.
  EXPECT_EQ(o.mappings.at(0).config, "");
  // The null item stays as an empty string, so b keeps its index of 1.
  EXPECT_EQ(o.mappings[0].source_aliases, (std::vector<std::string>{"", "b"}));
  // A null list item is an empty element.
  EXPECT_EQ(o.target.ColumnNames(), (std::vector<std::string>{"T", ""}));

  // A null name is no name at all.
  EXPECT_ERROR(ParseSpec(R"({"id": "s", "version": "1", "source": {"format": "csv"},
                             "outputs": [{"name": null}]})"),
               "spec: output[0] has no name");
}

TEST(SpecDecodeTest, ConfigKeepsTheValueExactlyAsWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"b": 1.50, "a" : [1E3, "\u00e9"]})", R"({"b": 1.50, "a" : [1E3, "\u00e9"]})"},
      {R"("text")", R"("text")"},
      {"-0.0", "-0.0"},
      {"[ ]", "[ ]"},
  };
  for (const auto& [written, kept] : cases) {
    SCOPED_TRACE(written);
    // The document has a space on either side of the value. Neither is part of the kept text,
    // which runs from the value's first character to its last.
    auto spec = ParseSpec(R"({"id": "s", "version": "1", "source": {"format": "csv"},
      "mappings": [{"op": "constant", "config": )" + std::string(written) + R"( }],
      "outputs": [{"name": "lab", "target": {"format": "csv", "columns": [{"name": "T"}]}}]})");
    ASSERT_OK(spec);
    EXPECT_EQ(spec->mappings.at(0).config, kept);
  }
}

// Decoding faults come before the checks on a spec's content: the pad_unrouted case also has an
// output without a name, yet the message is about the JSON. Integers are judged by spelling, so
// 1.0 and 1e2 are refused although their values are whole, and 9223372036854775808 is one more
// than a signed 64-bit integer can hold.
TEST(SpecDecodeTest, MalformedDocumentsFailAsInvalidJson) {
  const std::pair<const char*, std::string> cases[] = {
      {"trailing document", specWithOutputKeys("") + " {}"},
      {"trailing garbage", specWithOutputKeys("") + "x"},
      {"empty input", ""},
      {"not an object", "[]"},
      {"truncated", R"({"id": "s")"},
      {"integer too large", R"({"source": {"headerRow": 9223372036854775808}})"},
      {"integer with fraction", R"({"source": {"headerRow": 1.0}})"},
      {"integer with exponent", R"({"source": {"skipLines": 1e2}})"},
      {"string for integer", R"({"source": {"headerRow": "1"}})"},
      {"number for string", R"({"id": 5})"},
      {"string for boolean", R"({"outputs": [{"pad_unrouted": "true"}]})"},
      {"string for list", R"({"mappings": [{"source_aliases": "x"}]})"},
      {"object for list", R"({"outputs": {}})"},
      {"list for object", R"({"source": []})"},
      {"number in a list of strings", R"({"outputs": [{"sort": {"order": ["a", 1]}}]})"},
      {"bad preamble element", R"({"outputs": [{"preamble": [{"type": 5}]}]})"},
      {"bad preamble object", R"({"outputs": [{"preamble": {"lines": "x"}}]})"},
      {"bad inject constants", R"({"outputs": [{"inject": {"constants": {"A": 1}}}]})"},
      {"bad filter child", R"({"outputs": [{"filter": {"all": [{"values": "x"}]}}]})"},
  };
  for (const auto& [what, doc] : cases) {
    SCOPED_TRACE(what);
    auto spec = ParseSpec(doc);
    ASSERT_FALSE(spec.has_value());
    // rfind with position 0 tries a match at the very start and nowhere else, so a result of 0
    // means that the message begins with this prefix. The rest of the text varies from case to
    // case.
    EXPECT_EQ(spec.error().message().rfind("spec: invalid JSON: ", 0), 0u) << spec.error().message();
  }
  // The decoder's text names where the bad value stands.
  EXPECT_ERROR(ParseSpec(R"({"outputs": [{}, {"target": {"columns": [{"name": 7}]}}]})"),
               "spec: invalid JSON: outputs: [1]: target: columns: [0]: name: cannot decode number "
               "into a string");
  // The message repeats the digits from the document, since the number has no 64-bit value to
  // print.
  EXPECT_ERROR(ParseSpec(R"({"source": {"headerRow": 9223372036854775808}})"),
               "spec: invalid JSON: source: headerRow: number 9223372036854775808 is out of the "
               "signed 64-bit range");
}

TEST(SpecDecodeTest, IntegersSpanTheSigned64BitRange) {
  auto spec = ParseSpec(R"({"id": "s", "version": "1",
      "source": {"format": "csv", "skipLines": 9223372036854775807, "headerRow": -9223372036854775808}})");
  // The error wanted has no invalid JSON prefix, which shows that both extreme numbers were
  // decoded and that the smallest one was then refused by the check on headerRow. Its digits come
  // through unchanged.
  EXPECT_ERROR(spec,
               "spec: source.headerRow must be >= 1 (or 0/absent for auto-detect), got "
               "-9223372036854775808");
}

// A list gives one element for each item, and an object gives a single element whose type is its
// mode. If that leaves the output without elements, the lines under section.preamble move into one
// lines element and the section's own list is emptied. If the output has a preamble, the section
// keeps its lines, as in the case that leaves "a" behind.
TEST(SpecDecodeTest, PreambleTakesAListOrAnObject) {
  struct Case {
    const char* what;
    std::string extra;
    std::string preamble;        // dump of the decoded preamble
    std::string section_lines;   // section.preamble left behind, joined by ","
  };
  // An absent key, a null and an empty list all let the section's lines step in. An empty section
  // list produces no element at all, not a lines element with nothing in it. The object form does
  // not carry length over: 9 is written and 0 comes out, while the list form keeps its 2.
  const Case cases[] = {
      {"object form", R"("preamble": {"mode": "lines", "lines": ["Lab {date}"], "length": 9})",
       "{lines [Lab {date}] 0 0}", "-"},
      {"object form with start_row", R"("preamble": {"MODE": "start_row", "start_row": 3})",
       "{start_row [] 3 0}", "-"},
      {"list form", R"("preamble": [{"type": "start_row", "start_row": 3}, {"type": "passthrough", "length": 2}])",
       "{start_row [] 3 0}{passthrough [] 0 2}", "-"},
      {"absent with section lines", R"("section": {"by": "Test", "preamble": ["a", "b"]})",
       "{lines [a,b] 0 0}", ""},
      {"null with section lines", R"("preamble": null, "section": {"by": "Test", "preamble": ["a"]})",
       "{lines [a] 0 0}", ""},
      {"empty list with section lines", R"("preamble": [], "section": {"by": "Test", "preamble": ["a"]})",
       "{lines [a] 0 0}", ""},
      {"own preamble wins over section lines",
       R"("section": {"by": "Test", "preamble": ["a"]}, "preamble": [{"type": "lines", "lines": ["own"]}])",
       "{lines [own] 0 0}", "a"},
      {"section without lines", R"("section": {"by": "Test", "preamble": []})", "", ""},
      {"later preamble key wins", R"("preamble": [{"type": "lines"}], "preamble": {"mode": "start_row", "start_row": 1})",
       "{start_row [] 1 0}", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto spec = ParseSpec(specWithOutputKeys(c.extra));
    ASSERT_OK(spec);
    const Output& o = spec->outputs.at(0);
    EXPECT_EQ(preambleDump(o.preamble), c.preamble);
    // The dash stands for an output with no section, which keeps it apart from a section whose
    // lines are empty and which gives an empty string.
    std::string section = "-";
    if (o.section) {
      section.clear();
      for (std::size_t i = 0; i < o.section->preamble.size(); ++i) {
        section += (i ? "," : "") + o.section->preamble[i];
      }
    }
    EXPECT_EQ(section, c.section_lines);
  }
}

TEST(SpecDecodeTest, PreambleOfAnyOtherTypeIsRefusedWithItsText) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("x")", R"(spec: invalid JSON: spec: output["lab"].preamble must be a list or an object, got "x")"},
      {R"("a\u0022b")", R"(spec: invalid JSON: spec: output["lab"].preamble must be a list or an object, got "a\u0022b")"},
      {"12.50", R"(spec: invalid JSON: spec: output["lab"].preamble must be a list or an object, got 12.50)"},
      {"true", R"(spec: invalid JSON: spec: output["lab"].preamble must be a list or an object, got true)"},
  };
  for (const auto& [value, want] : cases) {
    SCOPED_TRACE(value);
    // The rest of the spec is valid and its output is named lab, so the preamble is the one fault
    // to report.
    EXPECT_ERROR(ParseSpec(specWithOutputKeys(std::string(R"("preamble": )") + value)), want);
  }
  // The name is read even when it follows the preamble in the object.
  EXPECT_ERROR(ParseSpec(R"({"outputs": [{}, {"preamble": "x", "name": "a\tb"}]})"),
               R"(spec: invalid JSON: spec: output["a\tb"].preamble must be a list or an object, got "x")");
}

// Each name becomes a row that starts with the dedup column and goes on with the constants: A and
// B with Flag=Y give Test=A Flag=Y and Test=B Flag=Y. A constant for the dedup column overwrites
// the name in place, so both rows then read Test=Z. A rows list with entries is used as it stands,
// and names and constants add nothing to it.
TEST(SpecDecodeTest, InjectExpandsNamesAndConstantsIntoRows) {
  struct Case {
    const char* what;
    std::string inject;
    // The rows in order. An empty entry is a row without values, which is not the same as an empty
    // list, meaning no rows.
    std::vector<StringMap> rows;
  };
  const Case cases[] = {
      {"names with constants",
       R"({"dedup_on": "Test", "names": ["A", "B"], "constants": {"Flag": "Y"}, "per_section": true})",
       {{{"Test", "A"}, {"Flag", "Y"}}, {{"Test", "B"}, {"Flag", "Y"}}}},
      {"constant on the dedup column replaces the name",
       R"({"dedup_on": "Test", "names": ["A", "B"], "constants": {"Test": "Z", "Flag": "Y"}})",
       {{{"Test", "Z"}, {"Flag", "Y"}}, {{"Test", "Z"}, {"Flag", "Y"}}}},
      {"rows win over the shorthand",
       R"({"dedup_on": "Test", "names": ["A"], "constants": {"Flag": "Y"},
           "rows": [{"values": {"Test": "R", "Result": "1"}}, {}]})",
       {{{"Test", "R"}, {"Result", "1"}}, {}}},
      {"empty rows list falls back to the shorthand", R"({"dedup_on": "T", "rows": [], "names": ["A"]})",
       {{{"T", "A"}}}},
      {"constants without names give no rows", R"({"dedup_on": "T", "constants": {"F": "Y"}})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto spec = ParseSpec(specWithOutputKeys(R"("inject": )" + c.inject));
    ASSERT_OK(spec);
    const auto& inject = spec->outputs.at(0).inject;
    // An inject object that yields no rows must still be present, so its presence is checked apart
    // from the rows.
    ASSERT_TRUE(inject.has_value());
    std::vector<StringMap> rows;
    // The values are lists of pairs, so the comparison below also fails if the columns come out in
    // another order.
    for (const InjectRow& r : inject->rows) rows.push_back(r.values);
    EXPECT_EQ(rows, c.rows);
  }
  // With neither names nor rows the object still keeps its other settings, and DEDUP_ON shows that
  // key case is ignored inside inject too.
  auto spec = ParseSpec(specWithOutputKeys(R"("inject": {"DEDUP_ON": "Test", "per_section": true})"));
  ASSERT_OK(spec);
  EXPECT_EQ(spec->outputs[0].inject->dedup_on, "Test");
  EXPECT_TRUE(spec->outputs[0].inject->per_section);
}

}  // namespace
}  // namespace corvane::model
