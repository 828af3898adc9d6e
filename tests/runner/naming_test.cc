/*
 * Pins down the names given to output files, first through a table of inputs and expected results,
 * then through a small grid of input names showing that a chosen base does not give back the
 * input's own name. The last test covers sanitizeNamePart, the cleaning of a single name part, on
 * its own.
 */
#include "runner/naming.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::runner {
namespace {

// One row of the naming table. With a base, the input stem is added for several files and the
// output name for several outputs. If the result would equal the input name, a further part is
// added: weekly.csv with base weekly gives weekly-summary.csv, while as xlsx it stays weekly.xlsx.
// The comparison respects case, so WEEKLY.csv still gives weekly.csv.
struct NameCase {
  const char* input;
  const char* output;
  const char* extension;
  const char* base;  // nullptr: no --out-base
  bool multi_file;
  bool multi_output;
  const char* want;
};

// Without a base the two facts do not matter; those rows are checked under every combination.
const NameCase kNameCases[] = {
    {"results.csv", "summary", "csv", nullptr, false, false, "results-summary.csv"},
    {"results.csv", "summary", "xlsx", nullptr, false, false, "results-summary.xlsx"},
    {"Lab Report (May).pdf", "By Panel", "csv", nullptr, false, false,
     "Lab-Report-May-By-Panel.csv"},
    {"data.tar.gz", "main", "json", nullptr, false, false, "data-tar-main.json"},
    {"noext", "main", "json", nullptr, false, false, "noext-main.json"},
    {"---.csv", "main", "csv", nullptr, false, false, "main.csv"},
    {"r.csv", "%%%", "csv", nullptr, false, false, "r-.csv"},
    {"results.csv", "summary", "csv", "weekly", false, false, "weekly.csv"},
    {"results.csv", "summary", "csv", "weekly", true, false, "weekly-results.csv"},
    {"results.csv", "summary", "csv", "weekly", false, true, "weekly-summary.csv"},
    {"results.csv", "summary", "csv", "weekly", true, true, "weekly-results-summary.csv"},
    {"weekly.csv", "summary", "csv", "weekly", false, false, "weekly-summary.csv"},
    {"weekly-summary.csv", "summary", "csv", "weekly", false, true,
     "weekly-weekly-summary-summary.csv"},
    {"weekly.csv", "summary", "xlsx", "weekly", false, false, "weekly.xlsx"},
    {"results.csv", "summary", "pdf", "Q2 report: final!", false, false, "Q2-report-final.pdf"},
    {"%%%.csv", "o", "csv", "base", true, false, "base.csv"},
    {"x.csv", "o", "csv", "%%%", true, false, "x-o.csv"},
    // Edge cases around the rules above.
    {"r.csv", "%%%", "csv", "weekly", false, true, "weekly-.csv"},
    {"Bericht Mai \xC3\xBC.csv", "o", "csv", nullptr, false, false, "Bericht-Mai-o.csv"},
    {"WEEKLY.csv", "summary", "csv", "weekly", false, false, "weekly.csv"},
    {"a.csv", "o", "csv", "weekly", true, false, "weekly-a.csv"},
    {"weekly-a.csv", "o", "csv", "weekly", true, false, "weekly-weekly-a.csv"},
    {"weekly.csv", "o", "csv", "weekly", true, false, "weekly-weekly.csv"},
    {"x.csv", "o", "csv", "-", false, false, "x-o.csv"},
};

TEST(OutputFileNameTest, FollowsTheNamingTable) {
  for (const NameCase& c : kNameCases) {
    const bool any = c.base == nullptr;
    // Bit 0 of shape stands for several files and bit 1 for several outputs, so a row without a
    // base runs four times and a row with one runs once with its own flags.
    for (int shape = 0; shape < (any ? 4 : 1); ++shape) {
      const bool multi_file = any ? (shape & 1) != 0 : c.multi_file;
      const bool multi_output = any ? (shape & 2) != 0 : c.multi_output;
      EXPECT_EQ(outputFileName(c.input, c.output, c.extension, c.base ? c.base : "", multi_file,
                               multi_output),
                c.want)
          << "input " << c.input << ", output " << c.output << ", extension " << c.extension << ", base "
          << (c.base ? c.base : "-") << ", multiFile " << multi_file << ", multiOutput "
          << multi_output;
    }
  }
}

TEST(OutputFileNameTest, ChosenBaseNeverYieldsTheInputName) {
  const char* inputs[] = {"weekly.csv", "weekly-x.csv", "weekly-weekly-x.csv", "x.csv", ".csv"};
  for (const char* input : inputs) {
    for (int shape = 0; shape < 4; ++shape) {
      // Shape 2 with weekly-x.csv is a direct clash: base and output name alone would give
      // weekly-x.csv again.
      EXPECT_NE(outputFileName(input, "x", "csv", "weekly", shape & 1, shape & 2), input)
          << input << " shape " << shape;
    }
  }
}

TEST(SanitizeNamePartTest, CollapsesUnsafeRunsAndTrimsHyphens) {
  // A run of unsafe characters becomes one hyphen, but hyphens already present are kept, so a.-b
  // gives a--b. The literal is split after \xFE because b is a hex digit and would join the
  // escape.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"abc_DEF-09", "abc_DEF-09"},
      {"a.-b", "a--b"},
      {"--a--", "a"},
      {"a  b\t\tc", "a-b-c"},
      {"\xC3\xBC\xC3\xBC", ""},
      {"a\xFF\xFE"
       "b",
       "a-b"},
      {"%%%", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(sanitizeNamePart(in), want) << in;
}

}  // namespace
}  // namespace corvane::runner
