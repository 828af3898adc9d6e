// Crosswalk lookup and the recorder of its misses.
#include "transform/lookup.h"

#include <gtest/gtest.h>

#include <thread>

#include "testing/expect.h"
#include "transform/op.h"
#include "transform/ops.h"

namespace corvane::transform {
namespace {

// The raw string needs the delimiter j because "(none)" contains a parenthesis followed by a
// quote, which would end a plain raw string. This is one JSON member without braces; lookupStep
// puts them around it.
constexpr const char* kTable = R"j("table":{"GLU":"Glucose","":"(none)","NA":"Sodium"})j";

// Builds a lookup step that reads the column "code". An empty mode leaves on_unmatched out of the
// config, so the default is exercised, and an empty target makes the step write back to the source
// column.
model::Mapping lookupStep(std::string mode, std::string target = "") {
  model::Mapping m;
  m.op = "lookup";
  m.source = "code";
  m.target = std::move(target);
  // The mode is spliced in as it is, so it must not need JSON escaping.
  m.config = std::string("{") + kTable + (mode.empty() ? "" : R"(,"on_unmatched":")" + mode + "\"") + "}";
  return m;
}

model::Record row(std::string code) {
  model::Record r;
  r.Set("code", std::move(code));
  return r;
}

// Brackets mark each fragment, so "[]" is one fragment that assigns nothing, as mode keep returns
// on a miss, and differs from no fragments at all.
std::string dump(const std::vector<Fragment>& frags) {
  std::string out;
  for (const Fragment& f : frags) {
    out += "[";
    for (const Assignment& a : f) out += a.Column + "=" + a.Value + ";";
    out += "]";
  }
  return out;
}

TEST(LookupTest, TranslatesExactlyOrHandlesTheMiss) {
  struct Case {
    std::string mode, target, code, want;
  } cases[] = {
      {"", "", "GLU", "[code=Glucose;]"},
      {"", "name", "GLU", "[name=Glucose;]"},
      {"", "", "glu", "[code=glu;]"},        // case-sensitive
      {"", "", "GLU ", "[code=GLU ;]"},      // not trimmed
      {"passthrough", "name", "XYZ", "[name=XYZ;]"},
      {"keep", "name", "XYZ", "[]"},
      {"empty", "name", "XYZ", "[name=;]"},
      {"", "name", "", "[name=(none);]"},    // the empty key translates an empty value
      {"Empty", "name", "NA", "[name=Sodium;]"},  // a bad mode is only looked at on a miss
  };
  for (const Case& c : cases) {
    // The temporary registry lives until the end of this statement, so the op it hands out is
    // still there while Apply runs.
    auto got = DefaultRegistry().Get("lookup").value()->Apply(row(c.code), lookupStep(c.mode, c.target));
    ASSERT_OK(got);
    EXPECT_EQ(dump(*got), c.want) << c.mode << " " << c.code;
  }
}

TEST(LookupTest, Failures) {
  // The registry is held in a variable so that it outlives the raw pointer taken from it.
  const Registry r = DefaultRegistry();
  const Op* op = r.Get("lookup").value();
  EXPECT_ERROR(op->Apply(row("XYZ"), lookupStep("error")), R"(lookup: no crosswalk entry for "XYZ")");
  // XYZ is not in the table, and it takes a miss for the mode to be looked at; a hit with the same
  // bad mode succeeds in the test above.
  EXPECT_ERROR(op->Apply(row("XYZ"), lookupStep("Empty")), R"(lookup: unknown on_unmatched "Empty")");
  model::Mapping no_source = lookupStep("");
  no_source.source.clear();
  EXPECT_ERROR(op->Apply(row("XYZ"), no_source), "lookup: source is required");
  model::Mapping bad = lookupStep("");
  bad.config = R"({"table":["GLU"]})";
  EXPECT_ERROR(op->Apply(row("XYZ"), bad), "lookup: invalid config: table: cannot decode array into an object of strings");
}

TEST(LookupTest, RecordsMissesWithTheirModes) {
  // Declared before the registry that gets its raw pointer, so it is destroyed after it.
  auto rec = NewUnmatchedRecorder();
  const Registry r = DefaultRegistryWithLookupRecorder(rec.get());
  const Op* op = r.Get("lookup").value();
  // Results are dropped on purpose: mode error makes Apply fail, yet the miss must still be
  // recorded.
  auto apply = [&](const std::string& mode, const std::string& code) {
    (void)op->Apply(row(code), lookupStep(mode, "name"));
  };
  apply("", "XYZ");
  apply("passthrough", "XYZ");
  apply("empty", "b");
  apply("error", "b");
  apply("keep", "kept");     // not recorded
  apply("Empty", "bad");     // unknown mode: not recorded
  apply("", "GLU");          // a hit
  apply("", "B");
  apply("error", "a");
  model::Mapping missing = lookupStep("empty", "name");
  missing.source = "absent";
  (void)op->Apply(row("x"), missing);  // looked up as the empty key... which the table has
  missing.config = R"({"on_unmatched":"empty"})";
  (void)op->Apply(row("x"), missing);  // ...and without that entry, the empty key is recorded

  // Keys come back once each in byte order, so capitals sort before small letters whatever the
  // order of the calls.
  EXPECT_EQ(rec->Keys(), (std::vector<std::string>{"", "B", "XYZ", "a", "b"}));
  EXPECT_EQ(rec->Count("XYZ"), 2);
  EXPECT_EQ(rec->Count("b"), 2);
  EXPECT_EQ(rec->Count("kept"), 0);
  EXPECT_EQ(rec->Reason("XYZ"), "no crosswalk entry (passed through unchanged)");
  // "b" missed once under empty and once under error, so both outcomes are listed.
  EXPECT_EQ(rec->Reason("b"), "no crosswalk entry (blanked; record failed)");
  EXPECT_EQ(rec->Reason("a"), "no crosswalk entry (record failed)");
  EXPECT_EQ(rec->Reason(""), "no crosswalk entry (blanked)");
  // A key that was never recorded gets the pass-through text, so only Count tells the two apart.
  EXPECT_EQ(rec->Reason("never"), "no crosswalk entry (passed through unchanged)");
}

// The modes are recorded in the reverse of the order expected, which shows that the text does not
// follow the calls.
TEST(UnmatchedRecorderTest, ReasonListsModesInFixedOrder) {
  UnmatchedRecorder rec;
  rec.record("k", "error");
  rec.record("k", "empty");
  rec.record("k", "");
  EXPECT_EQ(rec.Reason("k"), "no crosswalk entry (passed through unchanged; blanked; record failed)");
  EXPECT_EQ(rec.Count("k"), 3);
}

TEST(UnmatchedRecorderTest, CountsFromManyThreads) {
  auto rec = NewUnmatchedRecorder();
  const Registry r = DefaultRegistryWithLookupRecorder(rec.get());
  const Op* op = r.Get("lookup").value();
  const model::Mapping m = lookupStep("");
  // Bound once and shared by the threads, so the step and its recorder are both used concurrently.
  auto step = op->Bind(m);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      // Threads 0 and 2 miss on miss0, 1 and 3 on miss1, so two threads compete for each key: 2 *
      // 1000 = 2000. A lost update would lower the count.
      const model::Record miss = row("miss" + std::to_string(t % 2));
      for (int i = 0; i < 1000; ++i) (void)step->Apply(miss, m);
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(rec->Count("miss0"), 2000);
  EXPECT_EQ(rec->Count("miss1"), 2000);
}

}  // namespace
}  // namespace corvane::transform
