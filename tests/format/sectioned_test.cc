/*
 * Exercises WriteSectioned, which splits records into blocks by the value of one column and writes
 * each block as an optional title, a header line and its rows, with a blank line between blocks.
 * Blocks follow the first appearance of their key, not sort order. Rows go through the same
 * quoting as delimLine, whose edge cases are checked last.
 */
#include "format/sectioned.h"

#include <gtest/gtest.h>

#include "testing/expect.h"
#include "testing/records.h"

namespace corvane::format {
namespace {

using Strings = std::vector<std::string>;
using testrecords::Dump;
using testrecords::RecordOf;

// Key B stands in the first and third records, so grouping must gather rows that are not adjacent.
// "4,1" and "a\tb" each need quotes under one delimiter only.
std::vector<Record> Panels() {
  return {
      RecordOf({{"Panel", "B"}, {"Test", "GLU"}, {"Result", "98"}}),
      RecordOf({{"Panel", "A"}, {"Test", "NA"}, {"Result", "140"}}),
      RecordOf({{"Panel", "B"}, {"Test", "K"}, {"Result", "4,1"}}),
      RecordOf({{"Panel", "C"}, {"Test", "CL"}, {"Result", "a\tb"}}),
  };
}

TEST(WriteSectionedTest, GroupsInOrderOfFirstAppearanceWithTitles) {
  // {section} is the padded number and {section_index} the bare one. Other names are looked up in
  // the section's first record, so {Test} gives GLU in section 01, and an unknown name gives
  // nothing.
  model::Section section{"Panel", {}, "Panel {section}: {Panel} ({section_index}, {Test}, {nope})",
                         false};
  Strings headers = {"Analyte", "Value"};
  std::string out;
  ASSERT_OK(WriteSectioned(out, Panels(), {"Test", "Result"}, &headers, &section, ','));
  EXPECT_EQ(out,
            "Panel 01: B (1, GLU, )\nAnalyte,Value\nGLU,98\nK,\"4,1\"\n"
            "\n"
            "Panel 02: A (2, NA, )\nAnalyte,Value\nNA,140\n"
            "\n"
            "Panel 03: C (3, CL, )\nAnalyte,Value\nCL,a\tb\n");
}

TEST(WriteSectionedTest, WithoutTitleAndWithTabs) {
  model::Section section{"Panel", {}, "", false};
  std::string out;
  ASSERT_OK(WriteSectioned(out, Panels(), {"Test", "Result"}, nullptr, &section, '\t'));
  EXPECT_EQ(out,
            "Test\tResult\nGLU\t98\nK\t4,1\n\nTest\tResult\nNA\t140\n\nTest\tResult\nCL\t\"a\tb\"\n");
}

TEST(WriteSectionedTest, TitlesAreNotQuotedAndSectionNumbersPad) {
  std::vector<Record> records;
  // Eleven distinct keys and one record without the column make 12 sections, enough to see that
  // the padding stops at two digits.
  for (int i = 0; i < 11; ++i) records.push_back(RecordOf({{"k", std::to_string(i)}}));
  records.push_back(RecordOf({{"other", "x"}}));  // no `by` column: the empty key
  model::Section section{"k", {}, "{section},{k}", false};
  std::string out;
  ASSERT_OK(WriteSectioned(out, records, {"k"}, nullptr, &section, ','));
  EXPECT_NE(out.find("\n10,9\nk\n9\n"), std::string::npos) << out;
  // The empty field is the row's only one, so it is written as "" because a bare line would look
  // like the blank line between sections.
  EXPECT_TRUE(out.ends_with("\n\n12,\nk\n\"\"\n")) << out;
}

TEST(WriteSectionedTest, NoRecordsWriteNothing) {
  model::Section section{"Panel", {}, "T", false};
  std::string out;
  ASSERT_OK(WriteSectioned(out, {}, {"Test"}, nullptr, &section, ','));
  EXPECT_EQ(out, "");
}

TEST(WriteSectionedTest, Errors) {
  model::Section section{"Panel", {}, "", false};
  Strings one = {"a"};
  std::string out;
  EXPECT_ERROR(WriteSectioned(out, Panels(), {"Test"}, nullptr, nullptr, ','),
               "sectioned: nil section config");
  EXPECT_ERROR(WriteSectioned(out, Panels(), {}, nullptr, &section, ','),
               "sectioned: no columns to write");
  EXPECT_ERROR(WriteSectioned(out, Panels(), {"Test", "Result"}, &one, &section, ','),
               "sectioned: headers length 1 does not match columns length 2");
  EXPECT_ERROR(WriteSectioned(out, Panels(), {"Test"}, nullptr, &section, '\n'),
               "sectioned: encoding header: invalid delimiter \"\\n\"");
  EXPECT_EQ(out, "");
}

TEST(DelimLineTest, EncodesAsTheDelimitedWriter) {
  // A leading space, a quote and the text \. each force quotes, while an empty field among others
  // stays bare.
  EXPECT_EQ(*delimLine({"a,b", " x", "q\"", "", "\\."}, ','), "\"a,b\",\" x\",\"q\"\"\",,\"\\.\"\n");
  EXPECT_EQ(*delimLine({"a,b", "t\tb"}, '\t'), "a,b\t\"t\tb\"\n");
}

}  // namespace
}  // namespace corvane::format
