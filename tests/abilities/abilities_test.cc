/*
 * Checks the ability functions against the format table by passing the names in kFormats through
 * one function at a time and comparing the resulting lists. The expected lists are complete and
 * ordered, so a new format that has an ability, or a reordered table, changes them.
 */
#include "abilities/abilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::abilities {
namespace {

// The names of the table's formats that have ability `has`, in table order.
std::vector<std::string> namesWith(bool (*has)(std::string_view)) {
  std::vector<std::string> names;
  for (const Format& f : kFormats) {
    if (has(f.name)) names.emplace_back(f.name);
  }
  return names;
}

using Names = std::vector<std::string>;

TEST(AbilitiesTest, FormatsWithEachAbility) {
  EXPECT_EQ(namesWith(CapturesHeading), (Names{"csv", "tsv", "fixedwidth"}));
  EXPECT_EQ(namesWith(CapturesClosing), (Names{"csv", "tsv"}));
  EXPECT_EQ(namesWith(HasSections), (Names{"csv", "tsv", "pdf"}));
  EXPECT_EQ(namesWith(HasMatter), (Names{"csv", "tsv", "pdf"}));
  EXPECT_EQ(namesWith(StreamsRows), (Names{"csv", "tsv"}));
  EXPECT_EQ(namesWith(TakesDialect), (Names{"csv", "tsv"}));
  EXPECT_EQ(namesWith(TakesEncoding), (Names{"csv", "tsv", "fixedwidth"}));
  EXPECT_EQ(namesWith(TakesSheet), (Names{"excel"}));
  EXPECT_EQ(namesWith(TakesLayouts), (Names{"pdf"}));
  // Names match exactly.
  EXPECT_FALSE(CapturesHeading("CSV"));
  EXPECT_EQ(Find("Excel"), nullptr);
}

TEST(AbilitiesTest, OnlyExcelsExtensionDiffersFromTheFormatName) {
  EXPECT_EQ(Extension("excel"), "xlsx");
  // A name that is not in the table comes back unchanged, and the capital E is enough to put it
  // outside.
  EXPECT_EQ(Extension("Excel"), "Excel");
  for (const char* f : {"csv", "tsv", "json", "pdf"}) EXPECT_EQ(Extension(f), f);
}

}  // namespace
}  // namespace corvane::abilities
