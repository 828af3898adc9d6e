/*
 * Decodes filters from JSON, compiles them and evaluates them against small records. ParseSpec
 * lets a faulty filter through, and Compile is the step that reports it, so a caller has to
 * compile the tree before relying on Evaluate. An in or matches leaf that was not compiled
 * evaluates to false instead of failing. Once compiled, one tree can be evaluated from several
 * threads at a time, which the last test exercises.
 */
#include "model/predicate.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "model/spec.h"
#include "testing/expect.h"
#include "testing/records.h"

namespace corvane::model {
namespace {

// The filter of a one-output spec, decoded from JSON as users write it.
Predicate filterOf(const std::string& filter_json) {
  // The filter text is spliced in as it stands, so a case can hold a filter that decodes but does
  // not compile. Compile is left to the caller.
  auto spec = ParseSpec(R"({"id": "s", "version": "1", "source": {"format": "csv"},
      "outputs": [{"name": "x", "filter": )" + filter_json +
                        R"(, "target": {"format": "csv", "columns": [{"name": "A"}]}}]})");
  // The message is streamed only when the check fails, so error() is not reached for a spec that
  // parsed.
  EXPECT_TRUE(spec.has_value()) << spec.error().message();
  // The check above does not stop the test, so a failed parse needs a value to return; the empty
  // predicate avoids dereferencing a missing spec.
  return spec.has_value() ? *spec->outputs.at(0).filter : Predicate{};
}

using testrecords::RecordOf;

// An empty all list counts as no combinator, so {"all": []} is checked as a leaf and told that it
// lacks a field. An eq leaf without a value compiles, which is why the three-child case passes
// over B and reports the unknown op on C.
TEST(PredicateCompileTest, ReportsTheFirstFaultTopDown) {
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "predicate: leaf requires a field"},
      {R"({"all": []})", "predicate: leaf requires a field"},
      {R"({"all": [{"field": "A", "op": "exists"}], "any": [{"field": "A", "op": "exists"}]})",
       "predicate: use exactly one of all/any/not, not several together"},
      {R"({"any": [{"field": "A", "op": "exists"}], "not": {"field": "A", "op": "exists"}})",
       "predicate: use exactly one of all/any/not, not several together"},
      {R"({"not": {"field": "A", "op": "exists"}, "field": "B"})",
       "predicate: a combinator node must not also set field/op"},
      {R"({"any": [{"field": "A", "op": "exists"}], "op": "eq"})",
       "predicate: a combinator node must not also set field/op"},
      {R"({"field": "Flag"})", R"(predicate: leaf on field "Flag" requires an op)"},
      {R"({"field": "Flag", "op": "EQ"})", R"(predicate: unknown op "EQ")"},
      {R"({"field": "Flag", "op": "in"})", "predicate[in]: values is required and must be non-empty"},
      {R"({"field": "Flag", "op": "in", "value": "A"})",
       "predicate[in]: values is required and must be non-empty"},
      {R"({"field": "Flag", "op": "matches"})", "predicate[matches]: value (the pattern) is required"},
      {R"({"field": "Flag", "op": "matches", "value": "("})",
       R"(predicate[matches]: invalid pattern "(": missing ): ()"},
      {R"({"field": "Flag", "op": "matches", "value": "a\\C"})",
       R"(predicate[matches]: invalid pattern "a\\C": invalid escape sequence: \C)"},
      // A nested fault reads exactly as it would at the top.
      {R"({"all": [{"field": "A", "op": "exists"}, {"field": "B", "op": "eq"},
                   {"field": "C", "op": "EQ"}]})",
       R"(predicate: unknown op "EQ")"},
      {R"({"any": [{"not": {"not": {"field": "C"}}}]})", R"(predicate: leaf on field "C" requires an op)"},
  };
  for (const auto& [filter, want] : cases) {
    SCOPED_TRACE(filter);
    // Each case gets its own tree, because Compile changes the predicate it is called on.
    Predicate p = filterOf(filter);
    EXPECT_ERROR(p.Compile(), want);
  }
}

// For eq, ne, in and matches an absent column reads as the empty string, so ^$ and a values list
// containing "" both hold on a record with no columns. exists looks at presence alone, and
// not_empty wants at least one character, which a single space satisfies. matches searches within
// the cell: GLU is found in FASTING GLUCOSE, while ^GLU is not.
TEST(PredicateEvaluateTest, LeafOperators) {
  struct Case {
    const char* filter;
    // Column and cell pairs; an empty list is a record in which the field is absent.
    std::vector<std::pair<std::string, std::string>> cells;
    bool want;
  };
  const Case cases[] = {
      {R"({"field": "Flag", "op": "eq", "value": ""})", {}, true},
      {R"({"field": "Flag", "op": "eq", "value": ""})", {{"Flag", ""}}, true},
      {R"({"field": "Flag", "op": "eq", "value": ""})", {{"Flag", "H"}}, false},
      {R"({"field": "Flag", "op": "eq", "value": "H"})", {{"Flag", "H "}}, false},
      {R"({"field": "Flag", "op": "eq", "value": "H"})", {{"Flag", "h"}}, false},
      {R"({"field": "Flag", "op": "ne", "value": "H"})", {}, true},
      {R"({"field": "Flag", "op": "ne", "value": "H"})", {{"Flag", "H"}}, false},
      {R"({"field": "Flag", "op": "exists"})", {{"Flag", ""}}, true},
      {R"({"field": "Flag", "op": "exists"})", {{"Other", "x"}}, false},
      {R"({"field": "Flag", "op": "not_empty"})", {{"Flag", ""}}, false},
      {R"({"field": "Flag", "op": "not_empty"})", {}, false},
      {R"({"field": "Flag", "op": "not_empty"})", {{"Flag", " "}}, true},
      {R"({"field": "T", "op": "in", "values": ["A", "B"]})", {{"T", "B"}}, true},
      {R"({"field": "T", "op": "in", "values": ["A", "B"]})", {{"T", "a"}}, false},
      {R"({"field": "T", "op": "in", "values": ["A", ""]})", {}, true},
      {R"({"field": "T", "op": "matches", "value": "GLU"})", {{"T", "FASTING GLUCOSE"}}, true},
      {R"({"field": "T", "op": "matches", "value": "^GLU"})", {{"T", "FASTING GLUCOSE"}}, false},
      {R"({"field": "T", "op": "matches", "value": "^$"})", {}, true},
      {R"({"field": "T", "op": "matches", "value": "(?i)^na$"})", {{"T", "NA"}}, true},
      {R"({"field": "T", "op": "matches", "value": "^(?<code>[A-Z]+)-\\d+$"})", {{"T", "HB-12"}}, true},
      {R"({"field": "T", "op": "matches", "value": "a.b"})", {{"T", "a\nb"}}, false},
      {R"({"field": "T", "op": "matches", "value": "^é+$"})", {{"T", "éé"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    Predicate p = filterOf(c.filter);
    // Without this step the in and matches cases that want true would come out false.
    ASSERT_OK(p.Compile());
    EXPECT_EQ(p.Evaluate(RecordOf(c.cells)), c.want);
  }
}

TEST(PredicateEvaluateTest, CombinatorsShortCircuit) {
  // The second child would be false/true on its own; a child that was never compiled is false,
  // so short-circuiting shows in the result only if evaluation stops before it.
  Predicate any = filterOf(R"({"any": [{"field": "A", "op": "eq", "value": "1"},
                                       {"field": "A", "op": "eq", "value": "2"}]})");
  ASSERT_OK(any.Compile());
  EXPECT_TRUE(any.Evaluate(RecordOf({{"A", "1"}})));
  EXPECT_TRUE(any.Evaluate(RecordOf({{"A", "2"}})));
  EXPECT_FALSE(any.Evaluate(RecordOf({{"A", "3"}})));

  // An empty A satisfies exists, so the first record passes on the text in B. The second record
  // lacks A and the third lacks B, and one false child is enough to fail the whole.
  Predicate all = filterOf(R"({"all": [{"field": "A", "op": "exists"},
                                       {"field": "B", "op": "not_empty"}]})");
  ASSERT_OK(all.Compile());
  EXPECT_TRUE(all.Evaluate(RecordOf({{"A", ""}, {"B", "x"}})));
  EXPECT_FALSE(all.Evaluate(RecordOf({{"B", "x"}})));
  EXPECT_FALSE(all.Evaluate(RecordOf({{"A", "x"}})));

  Predicate neg = filterOf(R"({"not": {"field": "A", "op": "exists"}})");
  ASSERT_OK(neg.Compile());
  // The cell is empty but the column is there, so exists holds and not turns it into false.
  EXPECT_FALSE(neg.Evaluate(RecordOf({{"A", ""}})));
  EXPECT_TRUE(neg.Evaluate(RecordOf({})));

  // Stopping early: an uncompiled `matches` leaf is false, so any() is true only because the
  // first child already was.
  Predicate lazy = filterOf(R"({"any": [{"field": "A", "op": "exists"}, {"field": "A", "op": "matches", "value": "x"}]})");
  EXPECT_TRUE(lazy.Evaluate(RecordOf({{"A", ""}})));
  EXPECT_FALSE(lazy.Evaluate(RecordOf({{"B", "x"}})));
}

// The leaf is filled in by hand and never compiled, so matches and in answer false even though the
// operand equals the cell.
TEST(PredicateEvaluateTest, UncompiledOrUnknownLeavesAreFalse) {
  Predicate p;
  p.field = "A";
  p.op = "matches";
  p.value = "a";
  EXPECT_FALSE(p.Evaluate(RecordOf({{"A", "a"}})));
  p.op = "in";
  p.values = {"a"};
  EXPECT_FALSE(p.Evaluate(RecordOf({{"A", "a"}})));
  // Compile would refuse an unknown op with an error; Evaluate has no way to report one and
  // answers false.
  p.op = "bogus";
  EXPECT_FALSE(p.Evaluate(RecordOf({{"A", "a"}})));
}

TEST(PredicateEvaluateTest, CompiledTreeIsSharedByConcurrentWorkers) {
  Predicate p = filterOf(R"({"all": [{"field": "T", "op": "matches", "value": "^[A-Z]{2,3}$"},
                                     {"not": {"field": "T", "op": "in", "values": ["NA"]}}]})");
  ASSERT_OK(p.Compile());
  std::vector<std::thread> workers;
  // One slot for each worker: the threads write to different elements and need no lock.
  std::vector<int> hits(4, 0);
  for (int w = 0; w < 4; ++w) {
    // w is copied because the loop goes on changing it while earlier threads run. The predicate
    // and the counters are shared by reference and outlive the threads thanks to the joins below.
    workers.emplace_back([&, w] {
      const Record yes = RecordOf({{"T", "GLU"}});
      const Record no = RecordOf({{"T", "NA"}});
      // GLU fits the pattern and is not in the excluded list, adding 1. NA fits the pattern but is
      // in the list, adding 0. A thousand passes therefore leave 1000 in each slot.
      for (int i = 0; i < 1000; ++i) hits[w] += int(p.Evaluate(yes)) + int(p.Evaluate(no));
    });
  }
  // Joining makes the workers' writes visible to the comparison below, and destroying a thread
  // that is still joinable would end the program.
  for (auto& t : workers) t.join();
  EXPECT_EQ(hits, std::vector<int>(4, 1000));
}

}  // namespace
}  // namespace corvane::model
