/*
 * Checks which file names a NameFilter takes, first with both pattern lists empty and then with
 * include and exclude lists given.
 */
#include "hotfolder/name_filter.h"

#include <gtest/gtest.h>

namespace corvane::hotfolder {
namespace {

TEST(NameFilterTest, DefaultsLeaveFilesInTransferAlone) {
  const NameFilter f({}, {});
  for (const char* name : {"a.csv", "report.pdf", "noext", "x.partial"}) EXPECT_TRUE(f.Takes(name)) << name;
  for (const char* name : {"upload.csv.part", "a.tmp", "b.crdownload", "c.csv~", ".hidden.csv", ""}) {
    EXPECT_FALSE(f.Takes(name)) << name;
  }
}

TEST(NameFilterTest, IncludesNarrowAndExcludesReplaceTheDefaults) {
  const NameFilter f({"*.csv", "lab-??.txt"}, {"*draft*"});
  const struct {
    const char* name;
    bool taken;
  } cases[] = {{"a.csv", true},       {"lab-01.txt", true},  {"lab-001.txt", false},
               {"a.json", false},     {"draft-a.csv", false}, {"a.csv.part", false},
               {"x.tmp.csv", true}};
  for (const auto& c : cases) EXPECT_EQ(f.Takes(c.name), c.taken) << c.name;
}

}  // namespace
}  // namespace corvane::hotfolder
