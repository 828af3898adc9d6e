// Whole-input processing: row numbers in errors, injection, sorting, sequence numbering.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine_testing.h"
#include "testing/expect.h"

namespace corvane::engine {
namespace {

using testing::Column;
using testing::Eq;
using testing::MakeSpec;
using testing::Out;
using testing::OutputOf;
using testing::Step;
using testrecords::Dump;
using testrecords::RecordOf;

using Strings = std::vector<std::string>;

// Adds builders for rows and injections to the shared fixture, whose Build reports a refused spec
// as a test failure.
class ProcessTest : public testing::EngineTest {
 protected:
  // Records with column `col` set to each of `values`.
  static std::vector<model::Record> Rows(std::string_view col, std::vector<std::string> values) {
    std::vector<model::Record> rows;
    for (std::string& v : values) {
      model::Record r;
      r.Set(col, std::move(v));
      rows.push_back(std::move(r));
    }
    return rows;
  }
  // Each name becomes one row holding the name in the `dedup_on` column and "I" in Flag. Routed
  // records in these tests carry no Flag, so "Flag=I" in a dump marks an injected row.
  static model::Inject Inject(std::string dedup_on, std::vector<std::string> names,
                              bool per_section = false) {
    model::Inject inj;
    // Copied, not moved, because the loop below still needs the column name for each row.
    inj.dedup_on = dedup_on;
    inj.per_section = per_section;
    for (std::string& n : names) inj.rows.push_back({{{dedup_on, n}, {"Flag", "I"}}});
    return inj;
  }
};

TEST_F(ProcessTest, RoutingFailureNamesTheInputRowAndReturnsNothingElse) {
  auto lab = Out("lab", {"T"});
  // The copy step writes T back onto itself and changes nothing. It is there so that the failing
  // step has index 1.
  lab.mappings = {Step("copy", "T"), Step("miss", "T")};
  Engine e = Build(MakeSpec({}, {lab}));
  // Input rows are counted from 1 and mappings from 0: XYZ is the third value, hence "input row
  // 3", and miss is the second step, hence "mapping[1]".
  EXPECT_ERROR(e.ProcessAll(Rows("T", {"GLU", "NA", "XYZ", "K"})),
               "input row 3: output[\"lab\"]: mapping[1] (miss): lookup: no crosswalk entry for "
               "\"XYZ\"");

  // A failing top-level step belongs to no output, so the message goes straight from the row to
  // the mapping. The step fails on "NA" because that equals its config text.
  Engine top = Build(MakeSpec({Step("fail_on", "T", "", "NA")}, {Out("lab", {"T"})}));
  EXPECT_ERROR(top.ProcessAll(Rows("T", {"GLU", "NA", "K"})),
               "input row 2: mapping[0] (fail_on): fail_on: bad value \"NA\"");
}

TEST_F(ProcessTest, KeepsInputOrderAndCollectsUnroutedRecords) {
  auto glu = Out("glu", {"T", "V"});
  glu.filter = Eq("T", "GLU");
  auto none = Out("none", {"T"});
  none.filter = Eq("T", "nothing");
  // The top-level fan runs before the filters. The first row's "1;2" becomes two GLU records,
  // which stay together ahead of the "4" from the third row. The NA record matches neither filter
  // and ends up unrouted.
  Engine e = Build(MakeSpec({Step("fan", "V", "V")}, {glu, none}));
  auto rows = Rows("T", {"GLU", "NA", "GLU"});
  rows[0].Set("V", "1;2");
  rows[1].Set("V", "3");
  rows[2].Set("V", "4");
  auto r = e.ProcessAll(std::move(rows));
  ASSERT_OK(r);
  EXPECT_EQ(Column(OutputOf(*r, "glu"), "V"), "1,2,4");
  EXPECT_EQ(Dump(r->unrouted), (Strings{"{T=NA V=3}"}));
  EXPECT_EQ(r->outputs.size(), 2u) << "every output has an entry";
}

TEST_F(ProcessTest, InjectsRowsWhoseKeyNoRecordCarries) {
  auto lab = Out("lab", {"Test", "Flag"});
  // Glucose is already carried by routed records, so its row is dropped. Sodium is listed twice
  // but added once, and the row with an empty key is skipped.
  lab.inject = Inject("Test", {"Glucose", "Sodium", "Sodium", ""});
  // A row without the dedup column at all is skipped like one with an empty key.
  lab.inject->rows.push_back({{{"Flag", "no key"}}});
  Engine e = Build(MakeSpec({}, {lab}));

  auto r = e.ProcessAll(Rows("Test", {"Glucose", "Glucose"}));
  ASSERT_OK(r);
  EXPECT_EQ(Dump(OutputOf(*r, "lab")),
            (Strings{"{Test=Glucose Flag=}", "{Test=Glucose Flag=}", "{Test=Sodium Flag=I}"}));

  // The same engine is run again without input. Nothing is left over from the first run, and
  // Glucose is now injected because no record carries it.
  r = e.ProcessAll({});
  ASSERT_OK(r);
  EXPECT_EQ(Dump(OutputOf(*r, "lab")), (Strings{"{Test=Glucose Flag=I}", "{Test=Sodium Flag=I}"}))
      << "an output without records still gets every distinct row";
}

TEST_F(ProcessTest, InjectWithoutRowsOrDedupColumnDoesNothing) {
  auto no_key = Out("no_key", {"Test"});
  no_key.inject = Inject("Test", {"Glucose"});
  // Cleared only after the helper has used the name to build the row, so the output has a row to
  // inject but no column to compare it by.
  no_key.inject->dedup_on.clear();
  auto no_rows = Out("no_rows", {"Test"});
  no_rows.inject = Inject("Test", {});
  Engine e = Build(MakeSpec({}, {no_key, no_rows}));
  auto r = e.ProcessAll({});
  ASSERT_OK(r);
  EXPECT_TRUE(OutputOf(*r, "no_key").empty());
  EXPECT_TRUE(OutputOf(*r, "no_rows").empty());
}

// Keys are compared within each section. A has Glucose and lacks only Sodium, while B has neither
// and gets both, even though Glucose occurs in A. The three injected rows follow both routed
// records, those for A before those for B.
TEST_F(ProcessTest, InjectsPerSectionWithTheSectionKey) {
  auto lab = Out("lab", {"Panel", "Test", "Flag"});
  lab.section = model::Section{"Panel", {}, "", false};
  lab.inject = Inject("Test", {"Glucose", "Sodium"}, /*per_section=*/true);
  Engine e = Build(MakeSpec({}, {lab}));

  std::vector<model::Record> rows = {RecordOf({{"Panel", "A"}, {"Test", "Glucose"}}),
                                     RecordOf({{"Panel", "B"}, {"Test", "K"}})};
  auto r = e.ProcessAll(rows);
  ASSERT_OK(r);
  EXPECT_EQ(Dump(OutputOf(*r, "lab")),
            (Strings{"{Panel=A Test=Glucose Flag=}", "{Panel=B Test=K Flag=}",
                     "{Panel=A Test=Sodium Flag=I}", "{Panel=B Test=Glucose Flag=I}",
                     "{Panel=B Test=Sodium Flag=I}"}));

  r = e.ProcessAll({});
  ASSERT_OK(r);
  EXPECT_TRUE(OutputOf(*r, "lab").empty()) << "no sections, nothing to inject into";
}

TEST_F(ProcessTest, InjectRowNamingTheSectionColumnOverridesTheGroupKey) {
  auto lab = Out("lab", {"Panel", "Test"});
  lab.section = model::Section{"Panel", {}, "", false};
  // The row sets Panel itself. It is injected on behalf of section A, the only one present, but
  // keeps its own Z instead of receiving A.
  lab.inject = model::Inject{"Test", {{{{"Panel", "Z"}, {"Test", "Na"}}}}, true};
  Engine e = Build(MakeSpec({}, {lab}));
  auto r = e.ProcessAll(std::vector<model::Record>{RecordOf({{"Panel", "A"}, {"Test", "K"}})});
  ASSERT_OK(r);
  EXPECT_EQ(Dump(OutputOf(*r, "lab")), (Strings{"{Panel=A Test=K}", "{Panel=Z Test=Na}"}));
}

// Injection has to come before sorting, and sorting before numbering. Otherwise "a" and "b2" would
// trail the routed records or miss their numbers.
TEST_F(ProcessTest, InjectedRowsAreSortedAndNumberedWithRoutedOnes) {
  auto lab = Out("lab", {"N", "Test"});
  lab.mappings = {Step("sequence", "", "N")};
  lab.sort = model::Sort{"Test", {}};
  lab.inject = Inject("Test", {"b2", "a"});
  Engine e = Build(MakeSpec({}, {lab}));
  auto r = e.ProcessAll(Rows("Test", {"b10", "c"}));
  ASSERT_OK(r);
  // Digits are compared as numbers, so b2 comes before b10. A plain byte comparison would put b10
  // first.
  EXPECT_EQ(Column(OutputOf(*r, "lab"), "Test"), "a,b2,b10,c");
  EXPECT_EQ(Column(OutputOf(*r, "lab"), "N"), "1,2,3,4");
}

// Covers where numbering restarts and where it starts. Column N takes the case's config, while M
// has none and so counts from 1, which shows that two sequence steps in one output do not share a
// counter.
TEST_F(ProcessTest, NumbersSequenceColumns) {
  struct Case {
    const char* name;
    std::optional<model::Section> section;
    std::string config;
    const char* want;
  };
  const model::Section per_section{"Panel", {}, "", false};
  const model::Section continuous{"Panel", {}, "", true};
  const Case cases[] = {
      {"per section", per_section, "", "1,2,3,1,2"},
      {"continuous", continuous, "", "1,2,3,4,5"},
      {"start 0 without sections", std::nullopt, "{\"start\":0}", "0,1,2,3,4"},
      {"negative start", std::nullopt, "{\"start\":-2}", "-2,-1,0,1,2"},
      {"per section from 10", per_section, "{\"start\":10}", "10,11,12,10,11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lab = Out("lab", {"Panel", "N", "M"});
    lab.section = c.section;
    lab.mappings = {Step("sequence", "", "N", c.config), Step("sequence", "", "M")};
    Engine e = Build(MakeSpec({}, {lab}));
    auto r = e.ProcessAll(Rows("Panel", {"A", "A", "B", "A", "B"}));
    ASSERT_OK(r);
    const auto& recs = OutputOf(*r, "lab");
    EXPECT_EQ(Column(recs, "Panel"), "A,A,B,A,B") << "numbering does not reorder";
    // Records of A are numbered in list order, then B's.
    std::vector<model::Record> by_panel;
    // Regroups the records as all of A, then all of B, so that restarts are easy to read. List
    // order A,A,B,A,B with numbers 1,2,1,3,2 becomes 1,2,3,1,2.
    for (const char* p : {"A", "B"}) {
      for (const auto& rec : recs) {
        if (rec.GetOr("Panel") == p) by_panel.push_back(rec);
      }
    }
    // Only numbering that restarts per section is read in regrouped order. The other cases are
    // compared in list order.
    if (c.section && !c.section->continuous_numbering) {
      EXPECT_EQ(Column(by_panel, "N"), c.want);
    } else {
      EXPECT_EQ(Column(recs, "N"), c.want);
    }
    EXPECT_EQ(Column(recs, "M"),
              c.section && !c.section->continuous_numbering ? "1,2,1,3,2" : "1,2,3,4,5")
        << "each sequence step numbers on its own";
  }
}

TEST_F(ProcessTest, SortsBeforeNumbering) {
  auto lab = Out("lab", {"N", "Test"});
  lab.mappings = {Step("sequence", "", "N")};
  // Values named in the sort's list come first, and the rest follow by value: Sodium, then Glucose
  // and K. Numbering before the sort would have given Sodium 3, its place in the input.
  lab.sort = model::Sort{"Test", {"Sodium"}};
  Engine e = Build(MakeSpec({}, {lab}));
  auto r = e.ProcessAll(Rows("Test", {"K", "Glucose", "Sodium"}));
  ASSERT_OK(r);
  EXPECT_EQ(Dump(OutputOf(*r, "lab")),
            (Strings{"{N=1 Test=Sodium}", "{N=2 Test=Glucose}", "{N=3 Test=K}"}));
}

// Sections keep the order in which they first appear, so B stays ahead of A, and only the records
// inside a section are sorted: m before z.
TEST_F(ProcessTest, SortsSectionedOutputsWithinSections) {
  auto lab = Out("lab", {"Panel", "Test"});
  lab.section = model::Section{"Panel", {}, "", false};
  lab.sort = model::Sort{"Test", {}};
  auto unsorted = Out("unsorted", {"Panel", "Test"});
  // Same section but no sort, so the list keeps its routed order and the two B records are not
  // even brought together.
  unsorted.section = lab.section;
  Engine e = Build(MakeSpec({}, {lab, unsorted}));
  std::vector<model::Record> rows = {RecordOf({{"Panel", "B"}, {"Test", "z"}}),
                                     RecordOf({{"Panel", "A"}, {"Test", "a"}}),
                                     RecordOf({{"Panel", "B"}, {"Test", "m"}})};
  auto r = e.ProcessAll(rows);
  ASSERT_OK(r);
  EXPECT_EQ(Dump(OutputOf(*r, "lab")),
            (Strings{"{Panel=B Test=m}", "{Panel=B Test=z}", "{Panel=A Test=a}"}));
  EXPECT_EQ(Column(OutputOf(*r, "unsorted"), "Test"), "z,a,m") << "a section alone sorts nothing";
}

TEST_F(ProcessTest, SequenceStartFailuresNameTheOutputOnlyWhenItHasRecords) {
  auto lab = Out("lab", {"N"});
  // The start is a JSON string, not a number. Build still succeeds, because the config is read
  // only when there are records to number.
  lab.mappings = {Step("sequence", "", "N", "{\"start\":\"5\"}")};
  Engine e = Build(MakeSpec({}, {lab}));
  auto r = e.ProcessAll({});
  EXPECT_TRUE(r.has_value()) << "an empty output's sequence config is never read";
  r = e.ProcessAll(Rows("X", {"1"}));
  ASSERT_FALSE(r.has_value());
  // Only the start of the message is compared, leaving the wording after "invalid config: " open.
  EXPECT_EQ(r.error().message().rfind("output[\"lab\"]: sequence: invalid config: ", 0), 0u)
      << r.error().message();
}

TEST_F(ProcessTest, SequenceThatWouldPassTheLargestNumberFailsTheOutput) {
  // The largest signed 64-bit integer. The tests below approach it from both sides of the limit.
  const std::string max = "9223372036854775807";
  auto fits = Out("fits", {"N"});
  // Starts one below the largest number, which leaves room for exactly two records.
  fits.mappings = {Step("sequence", "", "N", "{\"start\":9223372036854775806}")};
  auto lab = Out("lab", {"Panel", "N"});
  lab.section = model::Section{"Panel", {}, "", false};
  // Starts at the largest number itself, so each section has room for a single record.
  lab.mappings = {Step("sequence", "", "N", "{\"start\":" + max + "}")};

  Engine e = Build(MakeSpec({}, {fits, lab}));
  // Two records numbered from max-1 reach max exactly; one per section from max fits too.
  auto r = e.ProcessAll(Rows("Panel", {"A", "B"}));
  ASSERT_OK(r);
  EXPECT_EQ(Column(OutputOf(*r, "fits"), "N"), "9223372036854775806," + max);
  EXPECT_EQ(Column(OutputOf(*r, "lab"), "N"), max + "," + max);

  // Three records would need a number past the maximum in "fits", and section A now has two
  // records in "lab". Both outputs are over the limit, and the error names the one listed first.
  EXPECT_ERROR(e.ProcessAll(Rows("Panel", {"A", "B", "A"})),
               "output[\"fits\"]: sequence: start 9223372036854775806 is too large to number 3 "
               "records (the largest number is 9223372036854775807)");
  // Leaves out "fits" so that the error of "lab" can be seen. It speaks of 2 records, not 3,
  // because the check counts the records of section A and not the whole list.
  auto only_lab = MakeSpec({}, {lab});
  Engine e2 = Build(only_lab);
  EXPECT_ERROR(e2.ProcessAll(Rows("Panel", {"A", "B", "A"})),
               "output[\"lab\"]: sequence: start 9223372036854775807 is too large to number 2 "
               "records (the largest number is 9223372036854775807)");
}

// Rows of outputs that keep their routed order go to their sinks as they are routed, with
// the target columns' values (repeats included); sorted, injected and numbered outputs keep
// their lists, whatever sink they are given.
TEST_F(ProcessTest, RouterHandsRowsInRoutedOrderToSinks) {
  struct Collect : RowSink {
    void Add(std::span<const std::string_view> values) override {
      std::string line;
      // Ends each value with ";" so that empty and repeated columns stay visible in the line.
      for (std::string_view v : values) line += std::string(v) + ";";
      lines.push_back(line);
    }
    std::vector<std::string> lines;
  };
  // Names V twice and a column that no record has. The first row therefore arrives as "1;GLU;1;;",
  // with an empty value in last place.
  auto glu = Out("glu", {"V", "T", "V", "missing"});
  glu.filter = Eq("T", "GLU");
  glu.mappings = {Step("fan", "V", "V")};
  auto sorted = Out("sorted", {"T"});
  sorted.sort = model::Sort{"T", {}};
  auto numbered = Out("numbered", {"N"});
  numbered.mappings = {Step("sequence", "", "N")};
  Engine e = Build(MakeSpec({}, {glu, sorted, numbered}));

  Collect to_glu, to_sorted, to_numbered;
  // Sinks are matched to outputs by position, so this order must follow the order of the outputs
  // in the spec.
  RowSink* sinks[] = {&to_glu, &to_sorted, &to_numbered};
  auto router = e.NewRouter(sinks);
  auto rows = Rows("T", {"NA", "GLU", "GLU"});
  rows[1].Set("V", "1;2");
  rows[2].Set("V", "3");
  for (auto& r : rows) ASSERT_OK(router.Add(std::move(r)));
  // Finish is called on an rvalue and uses up the router, so no rows can be added afterwards.
  auto r = std::move(router).Finish();
  ASSERT_OK(r);
  EXPECT_EQ(to_glu.lines, (std::vector<std::string>{"1;GLU;1;;", "2;GLU;2;;", "3;GLU;3;;"}));
  // Rows that went to a sink are not kept in the result as well.
  EXPECT_TRUE(OutputOf(*r, "glu").empty());
  EXPECT_TRUE(to_sorted.lines.empty());
  EXPECT_TRUE(to_numbered.lines.empty());
  // The other two outputs have no filter, so they hold all three input rows, and their sinks
  // received nothing.
  EXPECT_EQ(Column(OutputOf(*r, "sorted"), "T"), "GLU,GLU,NA");
  EXPECT_EQ(Column(OutputOf(*r, "numbered"), "N"), "1,2,3");

  auto failing = Out("lab", {"T"});
  failing.mappings = {Step("miss", "T")};
  Engine f = Build(MakeSpec({}, {failing}));
  auto stopped = f.NewRouter({});
  ASSERT_OK(stopped.Add(Rows("T", {"GLU"})[0]));
  // Called directly, the router gives the error without the "input row N: " prefix seen in the
  // messages from ProcessAll.
  EXPECT_ERROR(stopped.Add(Rows("T", {"XYZ"})[0]),
               "output[\"lab\"]: mapping[0] (miss): lookup: no crosswalk entry for \"XYZ\"");
  // The record that failed is counted too, so the count gives the 1-based number of the failing
  // row.
  EXPECT_EQ(stopped.Rows(), 2u);
}

// What a router's rows may grow by is charged row by row and byte by byte: a fan-out that would
// pass it fails the record before its copies are made, and values that grow a little on every
// row fail the row that would pass it. The message gives what was left when the record came.
TEST_F(ProcessTest, RowsGrowingPastTheRoutersBudgetFailTheRecordThatWouldPassIt) {
  Engine fan = Build(MakeSpec({Step("fan", "V", "V")}, {Out("lab", {"V"})}));
  auto fanned = fan.NewRouter({}, RowBudget(1000));
  // One piece equal to the original value adds nothing, so the full 1000 bytes are still left for
  // the next record.
  ASSERT_OK(fanned.Add(Rows("V", {"abc"})[0]));
  // A value of 200 bytes with 100 semicolons splits into 101 pieces, so the record would be copied
  // 101 times. That is far beyond 1000 bytes, although the pieces together are shorter than the
  // value.
  EXPECT_ERROR(fanned.Add(Rows("V", {std::string(100, 'x') + std::string(100, ';')})[0]),
               "mapping[0] (fan): the rows made from this input row would take more than the 1000 "
               "bytes this run can hold");
  auto copy_out = Out("lab", {"W"});
  copy_out.mappings = {Step("copy", "V", "W")};
  Engine grow = Build(MakeSpec({}, {copy_out}));
  auto grown = grow.NewRouter({}, RowBudget(1000));
  // Each row adds a 100-byte copy in W, so ten rows use up the 1000 bytes exactly, and reaching
  // the limit is still allowed. The budget is not renewed between rows, which is why a single
  // further byte fails with 0 left.
  for (int i = 0; i < 10; ++i) ASSERT_OK(grown.Add(Rows("V", {std::string(100, 'v')})[0]));
  EXPECT_ERROR(grown.Add(Rows("V", {"v"})[0]),
               "output[\"lab\"]: mapping[0] (copy): the rows made from this input row would take "
               "more than the 0 bytes this run can hold");
}

// Records routed by a second router and appended come after the first router's, in every list
// and among the unrouted, and are sorted with them.
TEST_F(ProcessTest, AppendedRouterFollowsTheFirst) {
  auto glu = Out("glu", {"T", "V"});
  glu.filter = Eq("T", "GLU");
  auto sorted = Out("sorted", {"V"});
  sorted.filter = Eq("T", "GLU");
  sorted.sort = model::Sort{"V", {}};
  Engine e = Build(MakeSpec({}, {glu, sorted}));
  auto first = e.NewRouter({});
  auto second = e.NewRouter({});
  auto rows = Rows("T", {"GLU", "NA", "GLU", "K", "GLU"});
  const char* values[] = {"b", "", "a", "", "c"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].Set("V", values[i]);
    // Rows 0 and 1 go to the first router and rows 2 to 4 to the second, so each of them sees both
    // GLU and unrouted records.
    ASSERT_OK((i < 2 ? first : second).Add(std::move(rows[i])));
  }
  // Moves the second router's records behind the first's and adds its row count: 2 and 3 give 5.
  first.Append(std::move(second));
  EXPECT_EQ(first.Rows(), 5u);
  auto r = std::move(first).Finish();
  ASSERT_OK(r);
  EXPECT_EQ(Column(OutputOf(*r, "glu"), "V"), "b,a,c");
  // Sorting has to wait until Finish. Joining two lists that were already sorted, "b" and "a,c",
  // would give b,a,c.
  EXPECT_EQ(Column(OutputOf(*r, "sorted"), "V"), "a,b,c");
  EXPECT_EQ(Dump(r->unrouted), (Strings{"{T=NA V=}", "{T=K V=}"}));
}

}  // namespace
}  // namespace corvane::engine
