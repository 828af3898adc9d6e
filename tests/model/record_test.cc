#include "model/record.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <thread>
#include <vector>

#include "model/shape.h"
#include "testing/memory_limit.h"
#include "testing/records.h"

namespace corvane::model {
namespace {

using testrecords::Dump;
using testrecords::RecordOf;

TEST(RecordTest, SetAppendsNewColumnsAndReplacesExistingInPlace) {
  Record r = NewRecord();
  r.Set("B", "1");
  EXPECT_EQ(Dump(r), "{B=1}");
  r.Set("A", "2");
  r.Set("B", "3");
  EXPECT_EQ(Dump(r), "{B=3 A=2}");
  EXPECT_EQ(r.Columns(), (std::vector<std::string>{"B", "A"}));
  r.Set("", "empty name is a column too");
  EXPECT_EQ(r.GetOr(""), "empty name is a column too");
}

TEST(RecordTest, GetTellsAbsentFromEmptyWhileGetOrDoesNot) {
  Record r = RecordOf({{"Flag", ""}});
  EXPECT_EQ(r.GetOr("Flag"), "");
  EXPECT_EQ(r.GetOr("Missing"), "");
  EXPECT_EQ(r.Get("Flag"), std::make_pair(std::string_view(""), true));
  EXPECT_EQ(r.Get("Missing"), std::make_pair(std::string_view(""), false));
  // Names are compared exactly.
  EXPECT_FALSE(r.Get("flag").second);
  EXPECT_FALSE(r.Get("Flag ").second);
}

TEST(RecordTest, CloneSharesNothingWithTheOriginal) {
  Record original = RecordOf({{"A", "1"}});
  Record clone = original.Clone();
  clone.Set("A", "changed");
  clone.Set("B", "new");
  EXPECT_EQ(Dump(original), "{A=1}");
  original.Set("C", "3");
  EXPECT_EQ(Dump(clone), "{A=changed B=new}");
}

// Records of one shared layout, as a reader builds them, and records grown from them.
TEST(RecordTest, RecordsSharingALayoutChangeIndependently) {
  auto layout = Layout::Make({"A", "B"});
  Record first(layout, {"1", "2"});
  Record second(layout, {"3", "4"});
  Record clone = first.Clone();

  first.Set("C", "5");   // a new column for one record only
  second.Set("A", "6");  // an existing column: values only
  clone.Set("D", "7");   // another new column on a copy of the first
  EXPECT_EQ(Dump(first), "{A=1 B=2 C=5}");
  EXPECT_EQ(Dump(second), "{A=6 B=4}");
  EXPECT_EQ(Dump(clone), "{A=1 B=2 D=7}");
  EXPECT_EQ(layout->Names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(second.Get("C").second);

  // Records that gain the same column end up alike, and stay independent afterwards.
  second.Set("C", "8");
  EXPECT_EQ(first.Columns(), second.Columns());
  second.Set("E", "9");
  EXPECT_EQ(Dump(first), "{A=1 B=2 C=5}");
  EXPECT_EQ(Dump(second), "{A=6 B=4 C=8 E=9}");
}

TEST(RecordTest, ARecordGrownAloneLeavesEarlierCopiesAsTheyWere) {
  Record r({"A"}, {"1"});
  r.Set("B", "2");  // the only holder of its layout
  Record copy = r;
  r.Set("C", "3");
  copy.Set("D", "4");
  r.Set("E", "5");
  EXPECT_EQ(Dump(r), "{A=1 B=2 C=3 E=5}");
  EXPECT_EQ(Dump(copy), "{A=1 B=2 D=4}");
  EXPECT_EQ(r, Record({"A", "B", "C", "E"}, {"1", "2", "3", "5"}));
  EXPECT_NE(r, Record({"A", "B", "E", "C"}, {"1", "2", "5", "3"}));
}

TEST(RecordTest, RecordsBuiltAlikeFromNothingHaveTheSameColumns) {
  Record a = RecordOf({{"X", "1"}, {"Y", "2"}});
  Record b = RecordOf({{"X", "3"}, {"Y", "4"}});
  Record c = RecordOf({{"Y", "5"}, {"X", "6"}});
  EXPECT_EQ(a.layout(), b.layout());
  EXPECT_EQ(Dump(c), "{Y=5 X=6}");
  a.Set("Z", "7");
  EXPECT_EQ(Dump(b), "{X=3 Y=4}");
  EXPECT_EQ(Dump(Record()), "{}");
  EXPECT_TRUE(Record().Columns().empty());
}

// A record built column by column from nothing, as wide as a hostile header: it costs memory in
// proportion to its width (a layout left behind for every width came to gigabytes), and its
// columns are found by name however wide it is.
TEST(RecordTest, AWideRecordBuiltColumnByColumnStaysSmall) {
  if (!testlimits::kMemoryLimitsWork) GTEST_SKIP() << "no memory limits under sanitizers";
  constexpr int kColumns = 30'000;
  EXPECT_EQ(testlimits::RunWithinMemory(256 << 20, [] {
              Record r;
              for (int i = 0; i < kColumns; ++i) r.Set("c" + std::to_string(i), std::to_string(i));
              Record copy = r.Clone();
              copy.Set("c7", "changed");
              copy.Set("extra", "x");
              return r.size() == kColumns && r.GetOr("c29999") == "29999" &&
                     r.GetOr("c7") == "7" && !r.Get("extra").second && copy.GetOr("c7") == "changed" &&
                     copy.Columns().back() == "extra" && copy.size() == kColumns + 1;
            }),
            "");
}

TEST(RecordTest, WideLayoutsFindEveryNameAndNoOther) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back(std::string(static_cast<std::size_t>(i % 7), 'x') + std::to_string(i));
  auto layout = Layout::Make(names);
  for (std::size_t i = 0; i < names.size(); ++i) ASSERT_EQ(layout->Find(names[i]), i);
  EXPECT_EQ(layout->Find("x"), Layout::npos);
  EXPECT_EQ(layout->Find(""), Layout::npos);
  Record r(layout, names);
  r.Set("", "empty name");  // grows a copy of the layout, the original unchanged
  EXPECT_EQ(r.GetOr(""), "empty name");
  EXPECT_EQ(r.GetOr(names[4999]), names[4999]);
  EXPECT_EQ(layout->Find(""), Layout::npos);
}

// Headers as readers meet them: a name that repeats is one column in its first place with the
// value of its last place, also when the header repeats one name thousands of times.
TEST(ShapeTest, RepeatedNamesKeepTheirFirstPlaceAndLastValue) {
  const struct {
    std::vector<std::string> header;
    std::vector<std::string> values;
    std::string want;
  } cases[] = {
      {{"A", "B"}, {"1", "2"}, "{A=1 B=2}"},
      {{"A", "B", "A"}, {"1", "2", "3"}, "{A=3 B=2}"},
      {{"", "x", ""}, {"1", "2", "3"}, "{\"\"=3 x=2}"},
      {{"B", "A", "B", "A"}, {"1", "2", "3", "4"}, "{B=3 A=4}"},
  };
  for (const auto& c : cases) {
    const Shape shape(c.header);
    EXPECT_EQ(Dump(shape.Make(ValueList(std::span<const std::string>(c.values)))), c.want)
        << c.want;
    // Built name by name, the record comes out the same.
    EXPECT_EQ(Dump(shape.Make(std::span<const std::string>(c.values))), c.want);
    Record set;
    for (std::size_t j = 0; j < c.header.size(); ++j) set.Set(c.header[j], c.values[j]);
    EXPECT_EQ(Dump(set), c.want);
  }
  // A shorter row reads as empty for the rest; values past the header are ignored.
  const std::vector<std::string> short_row = {"1"}, long_row = {"1", "2", "3", "4"};
  const std::vector<std::string> repeats = {"A", "B", "A"}, two = {"A", "B"};
  EXPECT_EQ(Dump(Shape(repeats).Make(std::span<const std::string>(short_row))), "{A= B=}");
  EXPECT_EQ(Dump(Shape(two).Make(std::span<const std::string>(long_row))), "{A=1 B=2}");

  std::vector<std::string> same(100'000, "Name");
  std::vector<std::string> values(same.size());
  for (std::size_t j = 0; j < values.size(); ++j) values[j] = std::to_string(j);
  const Shape wide(same);
  EXPECT_FALSE(wide.Distinct());
  EXPECT_EQ(Dump(wide.Make(ValueList(std::span<const std::string>(values)))), "{Name=99999}");
}

// A header given away becomes the layout itself when no name repeats; when one does, the shape
// copies the names and the header stays with the caller as it was. Either way the records are
// those of a shape made from a copy.
TEST(ShapeTest, ATakenHeaderIsTheLayoutUnlessANameRepeats) {
  auto header = [](std::size_t width, std::string last) {
    std::vector<std::string> names;
    for (std::size_t j = 0; j + 1 < width; ++j) names.push_back("c" + std::to_string(j));
    names.push_back(std::move(last));
    return names;
  };
  const struct {
    std::vector<std::string> header;
    bool distinct;
  } cases[] = {
      {{"A", "B"}, true},        {{"A", "B", "A"}, false},
      {header(40, "c39"), true}, {header(40, "c0"), false},  // wide: found through an index
      {header(5000, "x"), true}, {header(5000, "c4998"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header.size());
    std::vector<std::string> values(c.header.size());
    for (std::size_t j = 0; j < values.size(); ++j) values[j] = std::to_string(j);
    std::vector<std::string> given = c.header;
    const Shape taken(std::move(given));
    EXPECT_EQ(taken.Distinct(), c.distinct);
    EXPECT_EQ(given, c.distinct ? std::vector<std::string>{} : c.header);
    EXPECT_EQ(Dump(taken.Make(ValueList(std::span<const std::string>(values)))),
              Dump(Shape(c.header).Make(ValueList(std::span<const std::string>(values)))));
    if (c.distinct) {
      const Layout& layout = *taken.SharedLayout();
      for (std::size_t j = 0; j < c.header.size(); ++j) ASSERT_EQ(layout.Find(c.header[j]), j);
      EXPECT_EQ(layout.Find("c"), Layout::npos);
    }
  }
}

// Workers grow records of one shared layout at once, by the same columns and by their own.
TEST(RecordTest, RecordsOfOneLayoutGrowConcurrently) {
  auto layout = Layout::Make({"A"});
  constexpr int kWorkers = 4;
  std::vector<std::string> got(kWorkers);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 200; ++i) {
        Record r(layout, {"1"});
        r.Set("Shared", "s");
        r.Set("Own" + std::to_string(w), std::to_string(i));
        r.Set("Row" + std::to_string(i % 40), "x");  // past what a layout remembers
        if (i == 199) got[w] = Dump(r);
      }
    });
  }
  for (std::thread& t : workers) t.join();
  for (int w = 0; w < kWorkers; ++w) {
    EXPECT_EQ(got[w], "{A=1 Shared=s Own" + std::to_string(w) + "=199 Row39=x}");
  }
}

TEST(GroupByKeyTest, GroupsInOrderOfFirstKeyAndJoinsAbsentWithEmpty) {
  std::vector<Record> rows = {
      RecordOf({{"K", "x"}, {"n", "1"}}), RecordOf({{"K", "y"}, {"n", "2"}}),
      RecordOf({{"K", "x"}, {"n", "3"}}), RecordOf({{"n", "4"}}),
      RecordOf({{"K", ""}, {"n", "5"}}),  RecordOf({{"K", "X"}, {"n", "6"}})};
  std::vector<Group> groups = GroupByKey(rows, "K");
  std::vector<std::string> got;
  for (const Group& g : groups) {
    std::string line = g.Key + ":";
    for (const Record* r : g.Records) line += r->GetOr("n");
    got.push_back(line);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"x:13", "y:2", ":45", "X:6"}));
}

TEST(GroupByKeyTest, EmptyListGivesNoGroups) {
  std::vector<Record> rows;
  EXPECT_TRUE(GroupByKey(rows, "K").empty());
}

TEST(GroupByKeyTest, GroupsReachTheCallersRecords) {
  std::vector<Record> rows = {RecordOf({{"K", "a"}}), RecordOf({{"K", "b"}}),
                              RecordOf({{"K", "a"}})};
  int seq = 0;
  for (Group& g : GroupByKey(rows, "K")) {
    for (Record* r : g.Records) r->Set("Seq", std::to_string(++seq));
  }
  EXPECT_EQ(Dump(rows[0]), "{K=a Seq=1}");
  EXPECT_EQ(Dump(rows[1]), "{K=b Seq=3}");
  EXPECT_EQ(Dump(rows[2]), "{K=a Seq=2}");
}

}  // namespace
}  // namespace corvane::model
