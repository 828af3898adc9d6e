// The engine with the standard operations and a loaded spec: the messages a user sees when a row
// fails, and one engine and one lookup recorder shared by several threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine_testing.h"
#include "model/spec.h"
#include "testing/expect.h"
#include "transform/lookup.h"
#include "transform/op.h"

namespace corvane::engine {
namespace {

using testing::Column;
using testing::OutputOf;
using testrecords::Dump;
using testrecords::RecordOf;

// Each input row gets Test from Code or its alias, is split into one row per Results fragment, and
// reaches lab only with a non-empty Result. There the code is looked up and the rows are sorted by
// Analyte, Sodium first. N is numbered after that sort, although its mapping is listed among the
// row steps. %s is filled in with the lookup's policy on unknown codes.
constexpr const char* kLabSpec = R"({
  "id": "lab", "version": "1", "source": {"format": "csv"},
  "mappings": [
    {"op": "rename", "source": "Code", "source_aliases": ["TEST CODE"], "target": "Test"},
    {"op": "split", "source": "Results", "target": "Result",
     "config": {"mode": "to_rows", "delimiter": ";"}}
  ],
  "outputs": [
    {"name": "lab",
     "filter": {"field": "Result", "op": "not_empty"},
     "mappings": [
       {"op": "passthrough", "source": "Test"},
       {"op": "lookup", "source": "Test", "target": "Analyte",
        "config": {"table": {"GLU": "Glucose", "NA": "Sodium"}, "on_unmatched": "%s"}},
       {"op": "sequence", "target": "N"}
     ],
     "sort": {"by": "Analyte", "order": ["Sodium"]},
     "target": {"format": "csv",
                "columns": [{"name": "N"}, {"name": "Analyte"}, {"name": "Result"}]}}
  ]
})";

model::Spec labSpec(const std::string& on_unmatched) {
  std::string text = kLabSpec;
  text.replace(text.find("%s"), 2, on_unmatched);
  auto spec = model::ParseSpec(text);
  EXPECT_TRUE(spec.has_value()) << spec.error().message();
  return *spec;
}

TEST(StandardOpsTest, RowFailureReadsFromTheRowInwards) {
  transform::Registry ops = transform::DefaultRegistry();
  auto e = New(labSpec("error"), ops);
  ASSERT_OK(e);
  std::vector<model::Record> rows = {RecordOf({{"Code", "GLU"}, {"Results", "5"}}),
                                     RecordOf({{"Code", "NA"}, {"Results", "140"}}),
                                     RecordOf({{"Code", "XYZ"}, {"Results", "1"}})};
  // Input rows count from one and mappings from zero: XYZ is in the third row, and lookup follows
  // passthrough in the output's list. One failing row fails the whole call, though the first two
  // translate.
  EXPECT_ERROR(e->ProcessAll(rows),
               "input row 3: output[\"lab\"]: mapping[1] (lookup): lookup: no crosswalk entry for "
               "\"XYZ\"");
}

TEST(StandardOpsTest, AliasedSplitRowsAreTranslatedSortedAndNumbered) {
  transform::Registry ops = transform::DefaultRegistry();
  auto e = New(labSpec("passthrough"), ops);
  ASSERT_OK(e);
  // The first row is read through the alias and splits into 5 and 6; both become Glucose and keep
  // that order behind Sodium, though NA came last in the input.
  std::vector<model::Record> rows = {RecordOf({{"TEST CODE", "GLU"}, {"Results", "5;6"}}),
                                     RecordOf({{"Code", "K"}, {"Results", ""}}),
                                     RecordOf({{"Code", "NA"}, {"Results", "140"}})};
  auto r = e->ProcessAll(rows);
  ASSERT_OK(r);
  const auto& lab = OutputOf(*r, "lab");
  EXPECT_EQ(Column(lab, "Analyte"), "Sodium,Glucose,Glucose");
  EXPECT_EQ(Column(lab, "Result"), "140,5,6");
  EXPECT_EQ(Column(lab, "N"), "1,2,3");
  ASSERT_EQ(r->unrouted.size(), 1u);
  // An empty Results still gives one row, which the filter rejects. The lookup belongs to the
  // output and so never sees K, and rename leaves Code in place beside Test.
  EXPECT_EQ(Dump(r->unrouted[0]), "{Code=K Results= Test=K Result=}");
}

TEST(StandardOpsTest, SequenceConfigErrorNamesTheOutput) {
  transform::Registry ops = transform::DefaultRegistry();
  model::Spec spec = labSpec("passthrough");
  // A start given as a string is accepted by New and rejected only when records are processed.
  spec.outputs[0].mappings[2].config = R"({"start": "5"})";
  auto e = New(spec, ops);
  ASSERT_OK(e);
  auto r = e->ProcessAll({RecordOf({{"Code", "GLU"}, {"Results", "5"}})});
  ASSERT_FALSE(r.has_value());
  // rfind from position 0 tests for a prefix; the rest of the message is left open.
  EXPECT_EQ(r.error().message().rfind("output[\"lab\"]: sequence: invalid config: ", 0), 0u)
      << r.error().message();
}

// Several workers share one engine and one recorder, each processing its own inputs; run under
// ThreadSanitizer by `make test-tsan`.
TEST(StandardOpsTest, ConcurrentProcessAllSharesEngineAndRecorder) {
  auto recorder = transform::NewUnmatchedRecorder();
  // The registry gets a plain pointer, so the recorder is declared first and outlives both
  // registry and engine.
  transform::Registry ops = transform::DefaultRegistryWithLookupRecorder(recorder.get());
  auto e = New(labSpec("passthrough"), ops);
  ASSERT_OK(e);

  constexpr int kThreads = 4;
  constexpr int kRuns = 25;
  // One slot per thread, sized before any thread starts, lets each write its own failure without a
  // lock; the slots are read after the joins.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int run = 0; run < kRuns; ++run) {
        std::vector<model::Record> rows;
        for (int i = 0; i < 30; ++i) {
          const char* code = i % 3 == 0 ? "GLU" : (i % 3 == 1 ? "NA" : "K");
          rows.push_back(RecordOf({{"Code", code}, {"Results", std::to_string(i) + ";x"}}));
        }
        auto r = e->ProcessAll(std::move(rows));
        if (!r.has_value()) {
          failures[t] = r.error().message();
          return;
        }
        const auto& lab = OutputOf(*r, "lab");
        // 30 inputs split in two make 60 rows. K stays among them because passthrough lets unknown
        // codes through, and a last N of 60 shows that numbering starts afresh in each call.
        if (lab.size() != 60 || lab.front().GetOr("Analyte") != "Sodium" ||
            lab.back().GetOr("N") != "60") {
          failures[t] = "unexpected output: " + ::testing::PrintToString(Dump(lab));
          return;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
  // Each run misses K on 10 rows, each split into 2.
  EXPECT_EQ(recorder->Keys(), std::vector<std::string>{"K"});
  // 4 threads by 25 runs by 20 misses is 2,000; an update lost between threads would lower it.
  EXPECT_EQ(recorder->Count("K"), kThreads * kRuns * 20);
  EXPECT_EQ(recorder->Reason("K"), "no crosswalk entry (passed through unchanged)");
}

}  // namespace
}  // namespace corvane::engine
