#include "model/value_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace corvane::model {
namespace {

std::vector<std::string> strings(const ValueList& l) { return l.Strings(); }

// Assign and Append against a plain list of strings, with new values of every size relative to
// the old (in place, growing at the end, appended, regrown) and views of the list's own values
// as sources, which must survive the block moving.
TEST(ValueListTest, ChangesMatchAListOfStrings) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    ValueList list;
    std::vector<std::string> want;
    for (int step = 0; step < 40; ++step) {
      const int what = static_cast<int>(rng() % 6);
      std::string fresh(rng() % 40, static_cast<char>('a' + rng() % 26));
      std::string_view v = fresh;
      if (what >= 4 && !want.empty()) {
        const std::size_t from = rng() % want.size();
        v = list[from].substr(0, rng() % (list[from].size() + 1));  // a view into the list
        fresh = std::string(v);
      }
      if (what % 2 == 0 || want.empty()) {
        list.Append(v);
        want.push_back(fresh);
      } else {
        const std::size_t at = rng() % want.size();
        list.Assign(at, v);
        want[at] = fresh;
      }
      ASSERT_EQ(strings(list), want) << "round " << round << " step " << step;
      if (step % 7 == 0) {
        ValueList copy = list;  // packed, and independent of the original
        ASSERT_EQ(strings(copy), want);
        if (!want.empty()) copy.Assign(0, "changed");
        ASSERT_EQ(strings(list), want);
        list = std::move(copy);
        if (!want.empty()) want[0] = "changed";
        ASSERT_EQ(strings(list), want);
      }
    }
  }
}

TEST(ValueListTest, BuilderPacksFieldsAndStartsOver) {
  ValueList::Builder b;
  b.Append("ab");
  b.Append("c");
  b.EndField();
  b.EndField();  // an empty field
  b.Append("d");
  b.EndField();
  EXPECT_EQ(strings(b.Take()), (std::vector<std::string>{"abc", "", "d"}));
  EXPECT_EQ(b.Fields(), 0u);
  b.Append("x");
  b.EndField();
  const ValueList one = b.Take();
  EXPECT_EQ(strings(one), (std::vector<std::string>{"x"}));
  EXPECT_TRUE(b.Take().empty());
  // Lists compare by their values, however they were built.
  ValueList built;
  built.Append("y");
  built.Assign(0, "x");
  EXPECT_EQ(built, one);
  EXPECT_FALSE(built == ValueList());
}

}  // namespace
}  // namespace corvane::model
