/*
 * Checks how New turns a spec and a registry into an engine: which specs it refuses and with what
 * message, how often it binds operations, and what the finished engine reports about its spec and
 * outputs. Each test builds a spec with MakeSpec, Out and Step, adjusts it where needed, and hands
 * it to New together with a registry. New returns an error value for a refused spec, so the result
 * is checked before it is dereferenced. Only the binding test sends records through the engine.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include "engine_testing.h"
#include "testing/expect.h"

namespace corvane::engine {
namespace {

using testing::MakeSpec;
using testing::Out;
using testing::Step;

// The order of faults is pinned along with the wording. Top-level operations are looked up before
// a top-level sequence is rejected, an output's operations are looked up before its filter is
// compiled, and an earlier output's fault hides a later one's. Several specs therefore carry two
// faults, and the expected text shows which one wins.
TEST(EngineNewTest, RefusesBrokenSpecsWithTheFirstFaultInOrder) {
  auto reg = testing::TestRegistry();
  model::Predicate empty_filter;
  model::Predicate bad_pattern;
  bad_pattern.field = "Test";
  bad_pattern.op = "matches";
  // An unclosed group, so the pattern cannot compile.
  bad_pattern.value = "(";

  struct Case {
    const char* name;
    model::Spec spec;
    const char* want;
  };
  // Takes and returns the output by value so that calls can be nested inside a case, as in
  // with_steps(with_filter(...), ...).
  auto with_filter = [](model::Output o, model::Predicate p) {
    o.filter = std::move(p);
    return o;
  };
  auto with_steps = [](model::Output o, std::vector<model::Mapping> ms) {
    o.mappings = std::move(ms);
    return o;
  };
  std::vector<Case> cases = {
      {"validation passes through unchanged",
       [] {
         // The lambda is called on the spot, giving a spec whose only fault is the cleared id. The
         // expected text has no "engine: " prefix because validation errors are passed on as they
         // are.
         auto s = MakeSpec({}, {Out("lab", {"A"})});
         s.id.clear();
         return s;
       }(),
       "spec: id is required"},
      {"unknown top-level op",
       MakeSpec({Step("copy", "A"), Step("Copy", "A")}, {Out("lab", {"A"})}),
       "engine: spec.mappings[1]: transform: unknown op \"Copy\""},
      {"top-level sequence",
       MakeSpec({Step("copy", "A"), Step("sequence", "", "N")}, {Out("lab", {"A"})}),
       "engine: spec.mappings[1]: a sequence op must live in an output's mappings "
       "(outputs[].mappings), not top-level spec.mappings \u2014 sequence columns are numbered "
       "per output"},
      {"unknown op is found before a top-level sequence",
       MakeSpec({Step("sequence", "", "N"), Step("nope", "A")}, {Out("lab", {"A"})}),
       "engine: spec.mappings[1]: transform: unknown op \"nope\""},
      {"unknown op in an output",
       MakeSpec({}, {Out("lab", {"A"}),
                     with_steps(Out("main", {"A"}),
                                {Step("copy", "A"), Step("copy", "A"), Step("Sequence", "")})}),
       "engine: output[\"main\"].mappings[2]: transform: unknown op \"Sequence\""},
      {"empty filter", MakeSpec({}, {with_filter(Out("x", {"A"}), empty_filter)}),
       "engine: output[\"x\"]: predicate: leaf requires a field"},
      {"filter pattern that does not compile",
       MakeSpec({}, {with_filter(Out("x\"y", {"A"}), bad_pattern)}),
       ""},  // the compiler's wording is RE2's; checked by prefix below
      {"an output's ops are checked before its filter",
       MakeSpec({}, {with_steps(with_filter(Out("x", {"A"}), empty_filter), {Step("zz", "A")})}),
       "engine: output[\"x\"].mappings[0]: transform: unknown op \"zz\""},
      {"outputs are checked in order",
       MakeSpec({}, {with_filter(Out("first", {"A"}), empty_filter),
                     with_steps(Out("second", {"A"}), {Step("zz", "A")})}),
       "engine: output[\"first\"]: predicate: leaf requires a field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = New(c.spec, *reg);
    ASSERT_FALSE(e.has_value());
    // An empty want marks the pattern case. There rfind(prefix, 0) can match only at position 0,
    // so a result of 0 means the message starts with the prefix. The output name x"y also shows
    // that quotes in names are escaped.
    if (*c.want == '\0') {
      EXPECT_EQ(e.error().message().rfind(
                    "engine: output[\"x\\\"y\"]: predicate[matches]: invalid pattern \"(\": ", 0),
                0u)
          << e.error().message();
    } else {
      EXPECT_EQ(e.error().message(), c.want);
    }
  }
}

// The same step that is refused in the top-level mappings is accepted here, because an output has
// its own list of records to number.
TEST(EngineNewTest, SequenceInAnOutputIsAccepted) {
  auto reg = testing::TestRegistry();
  auto out = Out("lab", {"N"});
  out.mappings = {Step("sequence", "", "N")};
  EXPECT_OK(New(MakeSpec({}, {out}), *reg));
}

TEST(EngineNewTest, BindsEachStepOnceAtConstruction) {
  // A registry of its own, since the test needs a handle on the operation to read its bind count.
  auto reg = std::make_shared<transform::Registry>();
  auto op = std::make_shared<testing::FakeOp>(
      "copy", [](const model::Record& r, const model::Mapping& m) {
        return util::Result<std::vector<transform::Fragment>>(
            transform::one({{m.target, std::string(r.GetOr(m.source))}}));
      });
  reg->Register(op);
  auto out = Out("lab", {"B", "C"});
  // Reads B, which the top-level step fills from A, so a "1" in C proves that both steps ran, in
  // that order.
  out.mappings = {Step("copy", "B", "C")};
  auto e = New(MakeSpec({Step("copy", "A", "B")}, {out}), *reg);
  ASSERT_OK(e);
  EXPECT_EQ(op->binds, 2);
  std::vector<model::Record> rows(50, testrecords::RecordOf({{"A", "1"}}));
  auto routed = e->ProcessAll(rows);
  ASSERT_OK(routed);
  const auto& lab = testing::OutputOf(*routed, "lab");
  ASSERT_EQ(lab.size(), 50u);
  for (const model::Record& r : lab) EXPECT_EQ(r.GetOr("C"), "1");
  // Still two, one for each mapping in the spec. Binding per record would have added to the count
  // over the 50 rows.
  EXPECT_EQ(op->binds, 2);
}

TEST(EngineNewTest, KeepsItsOwnCopyOfTheSpec) {
  auto reg = testing::TestRegistry();
  auto spec = MakeSpec({}, {Out("lab", {"A"})});
  auto e = New(spec, *reg);
  ASSERT_OK(e);
  // Changes the caller's spec after construction. An engine that merely referred to it would now
  // report "changed".
  spec.outputs[0].name = "changed";
  EXPECT_EQ(e->Spec().outputs[0].name, "lab");
  Engine moved = std::move(*e);
  EXPECT_EQ(moved.Spec().id, "test");
}

TEST(EngineOutputsTest, DescribesEveryOutputInSpecOrder) {
  auto reg = testing::TestRegistry();
  auto lab = Out("lab", {"Test", "Result"});
  // Only the first column gets a header. The second has none, so its name "Result" is expected
  // among the headers.
  lab.target.columns[0].header = "Analyte";
  lab.section = model::Section{"Test", {}, "Section {section}", true};
  lab.preamble = {model::PreambleElement{"lines", {"Report"}, 0, 0}};
  lab.footer = model::Footer{"lines", {"end"}, std::nullopt};
  // Has no section, preamble or footer, to show that these stay absent and are not carried over
  // from the output before it.
  auto flat = Out("flat", {"X"}, "json");
  auto e = New(MakeSpec({}, {lab, flat}), *reg);
  ASSERT_OK(e);

  auto infos = e->Outputs();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].Name, "lab");
  EXPECT_EQ(infos[0].Columns, (std::vector<std::string>{"Test", "Result"}));
  EXPECT_EQ(infos[0].Headers, (std::vector<std::string>{"Analyte", "Result"}));
  EXPECT_EQ(infos[0].Format, "csv");
  ASSERT_TRUE(infos[0].Section.has_value());
  EXPECT_EQ(infos[0].Section->title_template, "Section {section}");
  ASSERT_EQ(infos[0].Preamble.size(), 1u);
  EXPECT_EQ(infos[0].Preamble[0].lines, std::vector<std::string>{"Report"});
  ASSERT_TRUE(infos[0].Footer.has_value());
  EXPECT_EQ(infos[0].Footer->lines, std::vector<std::string>{"end"});

  EXPECT_EQ(infos[1].Name, "flat");
  EXPECT_EQ(infos[1].Format, "json");
  EXPECT_FALSE(infos[1].Section.has_value());
  EXPECT_TRUE(infos[1].Preamble.empty());
  EXPECT_FALSE(infos[1].Footer.has_value());
}

}  // namespace
}  // namespace corvane::engine
