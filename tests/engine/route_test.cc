// Routing of one source record: mappings, fan-out, aliases, filters, padding, projection.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine_testing.h"
#include "testing/expect.h"

namespace corvane::engine {
namespace {

using testing::Eq;
using testing::MakeSpec;
using testing::Out;
using testing::OutputOf;
using testing::Step;
using testrecords::Dump;
using testrecords::RecordOf;

using Strings = std::vector<std::string>;

using RouteTest = testing::EngineTest;

// No steps run here, so the result shows projection alone: Result moves ahead of Test as in the
// target list, Extra is dropped, and Missing, which the record lacks, is added empty.
TEST_F(RouteTest, ProjectsOntoExactlyTheTargetColumns) {
  Engine e = Build(MakeSpec({}, {Out("lab", {"Result", "Missing", "Test"})}));
  auto r = e.ProcessRecord(RecordOf({{"Test", "GLU"}, {"Extra", "x"}, {"Result", "5"}}));
  ASSERT_OK(r);
  EXPECT_EQ(Dump(OutputOf(*r, "lab")), (Strings{"{Result=5 Missing= Test=GLU}"}));
  EXPECT_TRUE(r->unrouted.empty());
}

TEST_F(RouteTest, FanOutMultipliesRowsInRowMajorOrder) {
  // 2 fragments from the first step, 3 from the second for each: 6 rows, first step outermost.
  Engine e = Build(MakeSpec({Step("fan", "P", "p"), Step("fan", "Q", "q")},
                            {Out("lab", {"p", "q", "Keep"})}));
  auto r = e.ProcessRecord(RecordOf({{"P", "a;b"}, {"Q", "1;2;3"}, {"Keep", "k"}}));
  ASSERT_OK(r);
  EXPECT_EQ(testing::Column(OutputOf(*r, "lab"), "p"), "a,a,a,b,b,b");
  EXPECT_EQ(testing::Column(OutputOf(*r, "lab"), "q"), "1,2,3,1,2,3");
  EXPECT_EQ(testing::Column(OutputOf(*r, "lab"), "Keep"), "k,k,k,k,k,k");
}

// Filters run on each row after the fan-out, so the fragments of one record can part ways: of
// x;y;z;x, both x rows go to a, the y row goes to b, and z, which neither filter takes, is left
// unrouted.
TEST_F(RouteTest, FannedRowsAreRoutedOneByOne) {
  auto a = Out("a", {"T"});
  a.filter = Eq("T", "x");
  auto b = Out("b", {"T"});
  b.filter = Eq("T", "y");
  Engine e = Build(MakeSpec({Step("fan", "V", "T")}, {a, b}));
  auto r = e.ProcessRecord(RecordOf({{"V", "x;y;z;x"}}));
  ASSERT_OK(r);
  EXPECT_EQ(Dump(OutputOf(*r, "a")), (Strings{"{T=x}", "{T=x}"}));
  EXPECT_EQ(Dump(OutputOf(*r, "b")), (Strings{"{T=y}"}));
  // An unrouted row is not projected: it still holds V as it was read, next to the T that the step
  // wrote.
  EXPECT_EQ(Dump(r->unrouted), (Strings{"{V=x;y;z;x T=z}"}));
}

TEST_F(RouteTest, ARecordGoesToEveryAcceptingOutputAndOnlyThose) {
  auto all = Out("all", {"T"});
  auto glu = Out("glu", {"T"});
  glu.filter = Eq("T", "GLU");
  auto na = Out("na", {"T"});
  na.filter = Eq("T", "NA");
  Engine e = Build(MakeSpec({}, {all, glu, na}));
  auto r = e.ProcessRecord(RecordOf({{"T", "GLU"}}));
  ASSERT_OK(r);
  EXPECT_EQ(Dump(OutputOf(*r, "all")), (Strings{"{T=GLU}"}));
  EXPECT_EQ(Dump(OutputOf(*r, "glu")), (Strings{"{T=GLU}"}));
  EXPECT_EQ(r->outputs.count("na"), 0u) << "an output that received nothing has no entry";
}

TEST_F(RouteTest, UnroutedRecordsArePaddedIntoEveryPadOutputOrReported) {
  auto glu = Out("glu", {"T"});
  glu.filter = Eq("T", "GLU");
  auto pad1 = Out("pad1", {"T", "U"});
  // No record here has this value in T, so a row can reach pad1 only as padding.
  pad1.filter = Eq("T", "never");
  pad1.pad_unrouted = true;
  // Padding runs the output's own mappings before projection, which is how T=na also yields U=NA
  // below.
  pad1.mappings = {Step("upper", "T", "U")};
  auto pad2 = Out("pad2", {"T"});
  pad2.filter = Eq("T", "never");
  pad2.pad_unrouted = true;

  Engine padded = Build(MakeSpec({Step("copy", "In", "T")}, {glu, pad1, pad2}));
  // The copy step turns In=na into T=na; glu wants GLU and both pad filters want never, so no
  // output accepts the row and both pad outputs receive it.
  auto r = padded.ProcessRecord(RecordOf({{"In", "na"}}));
  ASSERT_OK(r);
  EXPECT_EQ(Dump(OutputOf(*r, "pad1")), (Strings{"{T=na U=NA}"})) << "shaped like a routed record";
  EXPECT_EQ(Dump(OutputOf(*r, "pad2")), (Strings{"{T=na}"}));
  EXPECT_TRUE(r->unrouted.empty());

  // A routed record is not padded.
  r = padded.ProcessRecord(RecordOf({{"In", "GLU"}}));
  ASSERT_OK(r);
  EXPECT_EQ(r->outputs.count("pad1"), 0u);

  // Without pad outputs the record is reported as it was after the top-level steps.
  Engine plain = Build(MakeSpec({Step("copy", "In", "T")}, {glu}));
  r = plain.ProcessRecord(RecordOf({{"In", "na"}, {"Other", "o"}}));
  ASSERT_OK(r);
  EXPECT_TRUE(r->outputs.empty());
  EXPECT_EQ(Dump(r->unrouted), (Strings{"{In=na Other=o T=na}"}));
}

TEST_F(RouteTest, OutputMappingsSeeEveryColumnOfTheRoutedRecord) {
  auto out = Out("lab", {"Name"});
  // Added exists neither in the source record nor in the target columns, so this works only
  // because output mappings run on the full row before projection: abc becomes ABC in Added, then
  // Name.
  out.mappings = {Step("copy", "Added", "Name")};
  Engine e = Build(MakeSpec({Step("upper", "Src", "Added")}, {out}));
  auto r = e.ProcessRecord(RecordOf({{"Src", "abc"}}));
  ASSERT_OK(r);
  EXPECT_EQ(Dump(OutputOf(*r, "lab")), (Strings{"{Name=ABC}"}));
}

TEST_F(RouteTest, AliasColumnIsReadAndWrittenUnderTheDeclaredName) {
  struct Case {
    const char* name;
    std::string target;
    model::Record in;
    const char* want;
  };
  // With an empty target the step writes to its source name, so Res=5 yields Result=5, and the
  // column that was read stays in the row. The declared name wins over the alias when both exist:
  // Res=1 is ignored and Result keeps 2. The loose match accepts a header that differs in case and
  // surrounding blanks.
  std::vector<Case> cases = {
      {"alias hit without target writes the declared source", "", RecordOf({{"Res", "5"}}),
       "{Res=5 Result=5}"},
      {"alias hit with target writes the target", "Value", RecordOf({{"Res", "5"}}),
       "{Res=5 Value=5}"},
      {"declared source present: no resolution", "", RecordOf({{"Res", "1"}, {"Result", "2"}}),
       "{Res=1 Result=2}"},
      {"loose match of the declared name", "", RecordOf({{"  RESULT ", "7"}}),
       "{  RESULT =7 Result=7}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto step = Step("copy", "Result", c.target);
    step.source_aliases = {"Res"};
    // The output takes nothing, so the whole record comes back as unrouted.
    auto o = Out("seen", {"x"});
    o.filter = Eq("never", "y");
    Engine probe = Build(MakeSpec({step}, {o}));
    auto r = probe.ProcessRecord(c.in);
    ASSERT_OK(r);
    EXPECT_EQ(Dump(r->unrouted), Strings{c.want});
  }
}

TEST_F(RouteTest, StepsAppliedToASingleRowChangeOnlyTheirTargets) {
  // The no-alias, source-absent case: the op reads the empty string; the row gains the column.
  auto o = Out("seen", {"x"});
  o.filter = Eq("never", "y");
  // The first step has no target and writes to Gone, which is appended after A; the second copies
  // A onto itself, which must leave its value and place alone.
  Engine e = Build(MakeSpec({Step("copy", "Gone"), Step("copy", "A", "A")}, {o}));
  auto r = e.ProcessRecord(RecordOf({{"A", "1"}}));
  ASSERT_OK(r);
  EXPECT_EQ(Dump(r->unrouted), (Strings{"{A=1 Gone=}"}));
}

TEST_F(RouteTest, FailuresNameTheStepAndTheOutput) {
  auto lab = Out("lab", {"T"});
  // The first step succeeds, so the failing one is reported as index 1: indexes count from zero
  // within each list of mappings.
  lab.mappings = {Step("copy", "T"), Step("miss", "T")};
  auto pad = Out("pad", {"T"});
  // This filter rejects x and picky wants GLU, so x ends up unrouted and the none step fails
  // during padding. The (pad) in the message tells that apart from a failure in normal routing.
  pad.filter = Eq("T", "never");
  pad.pad_unrouted = true;
  pad.mappings = {Step("none", "T")};
  auto picky = Out("picky", {"T"});
  picky.filter = Eq("T", "GLU");

  struct Case {
    const char* name;
    model::Spec spec;
    model::Record in;
    const char* want;
  };
  // In the first case lab would take the row next, but the top-level failure ends processing, so
  // no output appears in the message.
  std::vector<Case> cases = {
      {"top-level failure has no output prefix",
       MakeSpec({Step("copy", "T"), Step("fail_on", "T", "", "bad")}, {lab}),
       RecordOf({{"T", "bad"}}), "mapping[1] (fail_on): fail_on: bad value \"bad\""},
      {"output failure is wrapped in the output", MakeSpec({}, {lab}), RecordOf({{"T", "XYZ"}}),
       "output[\"lab\"]: mapping[1] (miss): lookup: no crosswalk entry for \"XYZ\""},
      {"no fragments", MakeSpec({Step("copy", "T"), Step("none", "T")}, {lab}),
       RecordOf({{"T", "x"}}), "mapping[1] (none): op returned no fragments"},
      {"pad output failure", MakeSpec({}, {picky, pad}), RecordOf({{"T", "x"}}),
       "output[\"pad\"] (pad): mapping[0] (none): op returned no fragments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e = Build(c.spec);
    EXPECT_ERROR(e.ProcessRecord(c.in), c.want);
  }
}

// A repeated name keeps its first position, so A, B, A gives two columns, and B, absent from the
// record, becomes an empty value.
TEST(ProjectTest, RepeatedTargetColumnStandsOnce) {
  auto r = project(RecordOf({{"A", "1"}}), {"A", "B", "A"});
  EXPECT_EQ(Dump(r), "{A=1 B=}");
}

}  // namespace
}  // namespace corvane::engine
