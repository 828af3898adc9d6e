/*
 * Checks the order of records from the smallest comparison up to whole tables. Runs of digits are
 * compared by value and then by leading zeros, keys by those runs and by case-folded text, and
 * SortLess puts listed values ahead of that order. The sorting functions rearrange a vector of
 * records in place, either by one column or section by section. Equal keys must keep their input
 * order, so several tests give rows a marker column and read it back after the sort.
 */
#include "engine/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "engine_testing.h"

namespace corvane::engine {
namespace {

using testing::Column;
using testrecords::RecordOf;

// Every pair is listed smaller first; each must compare less one way and not the other.
TEST(NaturalLessTest, OrdersKeysLikeAPerson) {
  struct Case {
    const char* small;
    const char* big;
    const char* why;
  };
  // a2 precedes a10 because a digit run counts as one number, where plain byte order would put the
  // 1 first. Ties in value or in folded case are still broken, as in a01 before a1 and ABC before
  // abc, so such keys do not count as equal.
  const Case cases[] = {
      {"a2", "a10", "runs 2 < 10"},
      {"Item 9", "item 10", "case folded; runs 9 < 10"},
      {"ABC", "abc", "equal when folded; plain byte order decides"},
      {"a01", "a1", "same value; more leading zeros first"},
      {"007", "07", "more leading zeros first"},
      {"07", "7", "more leading zeros first"},
      {"a1", "a1b", "a1 is used up first"},
      {"", "x", "the empty key has nothing left"},
      {"1.5", "1.10", "runs 5 < 10 after the equal 1 and full stop"},
      {"-5", "-10", "no sign: runs 5 < 10"},
      {"a1", "aa", "digit is below letter"},
      {"_a", "B", "underscore is below b"},
      {"Z", "\xc3\x89", "non-ASCII bytes after every ASCII letter"},
      {"\xc3\x89", "\xc3\xa9", "non-ASCII letters are not folded"},
      {"x99999999999999999999999999998", "x99999999999999999999999999999",
       "runs longer than any machine integer"},
      {"x9", "x100000000000000000000000000000", "shorter run after zeros is smaller"},
      {"a00", "a0b", "runs 00 and 0 tie in value; more zeros first decides at once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.small) + " < " + c.big + ": " + c.why);
    EXPECT_TRUE(naturalLess(c.small, c.big));
    EXPECT_FALSE(naturalLess(c.big, c.small));
  }
  EXPECT_FALSE(naturalLess("same", "same"));
  EXPECT_FALSE(naturalLess("", ""));
}

TEST(CompareNumericRunTest, ComparesByMagnitudeThenLeadingZeros) {
  // The sign gives the order. Leading zeros matter only between equal values, where more of them
  // sort first: 0042 is below 42 and 000 is below 0.
  EXPECT_EQ(compareNumericRun("2", "10"), -1);
  EXPECT_EQ(compareNumericRun("10", "2"), 1);
  EXPECT_EQ(compareNumericRun("000", "0"), -1);
  EXPECT_EQ(compareNumericRun("0", "000"), 1);
  EXPECT_EQ(compareNumericRun("42", "42"), 0);
  EXPECT_EQ(compareNumericRun("0042", "42"), -1);
  EXPECT_EQ(compareNumericRun("19", "21"), -1);
}

// A strict weak order is what std::stable_sort needs; check its laws on a mixed set of keys.
TEST(NaturalLessTest, IsAStrictWeakOrder) {
  // Many of these keys differ only in case, zeros or a separator, because tie-breaking rules that
  // each work on a pair can still contradict one another across three keys.
  const std::vector<std::string> keys = {"", "a", "A", "a1", "a01", "a001", "a1b", "a2", "a10",
                                         "aa", "_", "-1", "-01", "1.5", "1.10", "\xc3\xa9", "B",
                                         "b", "007", "07", "7", "x 1", "x1", "X1", "0", "00"};
  for (const auto& a : keys) {
    EXPECT_FALSE(naturalLess(a, a)) << a;
    for (const auto& b : keys) {
      if (naturalLess(a, b)) {
        EXPECT_FALSE(naturalLess(b, a)) << a << " / " << b;
      }
      for (const auto& c : keys) {
        if (naturalLess(a, b) && naturalLess(b, c)) {
          EXPECT_TRUE(naturalLess(a, c)) << a << " < " << b << " < " << c;
        }
      }
    }
  }
}

TEST(SortLessTest, ListedValuesComeFirstInListOrder) {
  // glucose-typo matches no row and has no effect. Chloride and Potassium are not listed, so they
  // follow the listed values in natural order.
  model::Sort s{"Test", {"Sodium", "Glucose", "Sodium", "glucose-typo"}};
  std::vector<model::Record> rows;
  for (const char* k : {"Potassium", "Glucose", "Chloride", "Sodium", "Glucose"}) {
    rows.push_back(RecordOf({{"Test", k}}));
  }
  // The two Glucose rows are otherwise identical; n tells them apart after the sort.
  rows[1].Set("n", "first");
  rows[4].Set("n", "second");
  sortRecords(rows, "Test", SortLess(s));
  EXPECT_EQ(Column(rows, "Test"), "Sodium,Glucose,Glucose,Chloride,Potassium");
  EXPECT_EQ(Column(rows, "n"), ",first,second,,") << "equal keys keep their order";

  SortLess less(s);
  EXPECT_EQ(less.Rank("Sodium"), 0) << "a value listed twice keeps its first position";
  EXPECT_EQ(less.Rank("Glucose"), 1);
  // -1 marks an unlisted value. Ranks do not fold case as naturalLess does, so sodium would sort
  // among the unlisted keys.
  EXPECT_EQ(less.Rank("sodium"), -1) << "ranks match exactly";
}

TEST(SortLessTest, MissingColumnSortsAsTheEmptyKeyUnlessRanked) {
  std::vector<model::Record> rows = {RecordOf({{"T", "b"}}), RecordOf({}), RecordOf({{"T", "a"}})};
  sortRecords(rows, "T", SortLess(model::Sort{"T", {}}));
  EXPECT_EQ(Column(rows, "T"), ",a,b");

  rows = {RecordOf({{"T", "b"}}), RecordOf({}), RecordOf({{"T", "a"}})};
  // Listing the empty key gives it rank 1, so the record without T moves behind b, rank 0, yet
  // stays ahead of the unlisted a.
  sortRecords(rows, "T", SortLess(model::Sort{"T", {"b", ""}}));
  EXPECT_EQ(Column(rows, "T"), "b,,a");
}

TEST(SortLessTest, StableOverManyEqualKeys) {
  std::vector<model::Record> rows;
  std::mt19937 rng(7);
  for (int i = 0; i < 500; ++i) {
    // Three keys over 500 rows force large groups of equals. i grows with input order, so within a
    // group it must still rise after the sort.
    rows.push_back(RecordOf(
        {{"T", std::string(1, static_cast<char>('a' + rng() % 3))}, {"i", std::to_string(i)}}));
  }
  sortRecords(rows, "T", SortLess(model::Sort{"T", {}}));
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& a = rows[i - 1];
    const auto& b = rows[i];
    ASSERT_LE(a.GetOr("T"), b.GetOr("T"));
    if (a.GetOr("T") == b.GetOr("T")) {
      ASSERT_LT(std::stoi(std::string(a.GetOr("i"))), std::stoi(std::string(b.GetOr("i"))));
    }
  }
}

TEST(SortSectionsTest, SortsWithinSectionsAndKeepsSectionOrder) {
  // Sections first seen B, A; A holds the smallest key but stays after all of B.
  std::vector<model::Record> rows = {
      RecordOf({{"S", "B"}, {"T", "z"}}), RecordOf({{"S", "A"}, {"T", "a"}}),
      RecordOf({{"S", "B"}, {"T", "m"}}), RecordOf({{"S", "A"}, {"T", "c"}}),
      RecordOf({{"S", "B"}, {"T", "b"}}),
  };
  sortSections(rows, model::Sort{"T", {}}, "S");
  EXPECT_EQ(Column(rows, "S"), "B,B,B,A,A");
  EXPECT_EQ(Column(rows, "T"), "b,m,z,a,c");
}

// Records are placed by counting when (section, key) pairs are few and by comparing otherwise;
// both must give what a plain stable sort by section (first seen first) and key gives.
TEST(SortSectionsTest, MatchesAStableSortWithFewOrManyKeys) {
  struct Case {
    const char* name;
    int sections, keys;
  };
  // 3 sections by 5 keys give at most 15 pairs for 300 rows; 40 by 90 allow 3,600.
  const Case cases[] = {{"few pairs: counted", 3, 5}, {"more pairs than rows: compared", 40, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(11);
    std::vector<model::Record> rows;
    for (int i = 0; i < 300; ++i) {
      rows.push_back(RecordOf({{"S", "s" + std::to_string(rng() % c.sections)},
                               {"T", "k" + std::to_string(rng() % c.keys)},
                               {"i", std::to_string(i)}}));
    }
    // k3 is ranked, so within a section it comes before k0, and both ways of placing records must
    // honour that.
    const model::Sort sort{"T", {"k3"}};
    std::map<std::string, std::size_t, std::less<>> first_seen;
    for (const model::Record& r : rows) {
      // size() is read before the insertion, so new sections are numbered 0, 1, 2 and so on; a
      // section seen again keeps its number.
      first_seen.try_emplace(std::string(r.GetOr("S")), first_seen.size());
    }
    auto section = [&](const model::Record& r) { return first_seen.find(r.GetOr("S"))->second; };
    std::vector<model::Record> want = rows;
    const SortLess less(sort);
    std::stable_sort(want.begin(), want.end(), [&](const model::Record& a, const model::Record& b) {
      if (section(a) != section(b)) return section(a) < section(b);
      return less(a.GetOr("T"), b.GetOr("T"));
    });
    sortSections(rows, sort, "S");
    // i is unique to each row, so equal columns mean the same permutation, ties included.
    EXPECT_EQ(Column(rows, "i"), Column(want, "i"));
  }
}

}  // namespace
}  // namespace corvane::engine
