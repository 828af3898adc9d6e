#include "model/record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::model {
namespace {

// A compact one-line dump: "A=1|B=".
std::string dump(const Record& r) {
  std::string out;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (i > 0) out += '|';
    out += r.Columns()[i] + "=" + r.Values()[i];
  }
  return out;
}

Record row(std::vector<std::pair<std::string, std::string>> cells) {
  Record r = NewRecord();
  for (auto& [k, v] : cells) r.Set(k, v);
  return r;
}

TEST(RecordTest, SetAppendsNewColumnsAndReplacesExistingInPlace) {
  Record r = NewRecord();
  r.Set("B", "1");
  EXPECT_EQ(dump(r), "B=1");
  r.Set("A", "2");
  r.Set("B", "3");
  EXPECT_EQ(dump(r), "B=3|A=2");
  EXPECT_EQ(r.Columns(), (std::vector<std::string>{"B", "A"}));
  r.Set("", "empty name is a column too");
  EXPECT_EQ(r.GetOr(""), "empty name is a column too");
}

TEST(RecordTest, GetTellsAbsentFromEmptyWhileGetOrDoesNot) {
  Record r = row({{"Flag", ""}});
  EXPECT_EQ(r.GetOr("Flag"), "");
  EXPECT_EQ(r.GetOr("Missing"), "");
  EXPECT_EQ(r.Get("Flag"), std::make_pair(std::string_view(""), true));
  EXPECT_EQ(r.Get("Missing"), std::make_pair(std::string_view(""), false));
  // Names are compared exactly.
  EXPECT_FALSE(r.Get("flag").second);
  EXPECT_FALSE(r.Get("Flag ").second);
}

TEST(RecordTest, CloneSharesNothingWithTheOriginal) {
  Record original = row({{"A", "1"}});
  Record clone = original.Clone();
  clone.Set("A", "changed");
  clone.Set("B", "new");
  EXPECT_EQ(dump(original), "A=1");
  original.Set("C", "3");
  EXPECT_EQ(dump(clone), "A=changed|B=new");
}

TEST(GroupByKeyTest, GroupsInOrderOfFirstKeyAndJoinsAbsentWithEmpty) {
  std::vector<Record> rows = {row({{"K", "x"}, {"n", "1"}}), row({{"K", "y"}, {"n", "2"}}),
                              row({{"K", "x"}, {"n", "3"}}), row({{"n", "4"}}),
                              row({{"K", ""}, {"n", "5"}}),  row({{"K", "X"}, {"n", "6"}})};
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
  std::vector<Record> rows = {row({{"K", "a"}}), row({{"K", "b"}}), row({{"K", "a"}})};
  int seq = 0;
  for (Group& g : GroupByKey(rows, "K")) {
    for (Record* r : g.Records) r->Set("Seq", std::to_string(++seq));
  }
  EXPECT_EQ(dump(rows[0]), "K=a|Seq=1");
  EXPECT_EQ(dump(rows[1]), "K=b|Seq=3");
  EXPECT_EQ(dump(rows[2]), "K=a|Seq=2");
}

}  // namespace
}  // namespace corvane::model
