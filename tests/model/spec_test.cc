// The spec's shared helpers: column-name normalisation and source resolution.
#include "model/spec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::model {
namespace {

using Header = std::vector<std::string>;

// White-space runs become one space and runs at either end vanish, so input made only of white
// space gives an empty string. Bytes that are not valid UTF-8 pass through unchanged.
TEST(NormalizeColumnTest, CollapsesUnicodeSpaceAndLowerCases) {
  // The em space literal is split in two because a \x escape takes in every hex digit after it:
  // unsplit, the letter B would be read as part of \x83.
  const std::pair<std::string, std::string> cases[] = {
      {"  Patient\tNAME ", "patient name"},
      {"Patient\xc2\xa0Name", "patient name"},          // no-break space
      {"A\xe2\x80\x83" "B\nC", "a b c"},                // em space, line feed
      {" \t\xc2\xa0 ", ""},
      {"", ""},
      {"\xc3\x89TAT_Code-2", "\xc3\xa9tat_code-2"},     // É lower-cased; punctuation kept
      {"\vA_1\f\rB-2 ", "a_1 b-2"},
      {"x\x1fy", "x\x1fy"},                            // unit separator is not white space
      {"Ab\xff CD", "ab\xff cd"},                      // invalid byte kept
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(NormalizeColumn(in), want) << in;
}

// The order is the source first, then the aliases as listed. Empty names are dropped and the
// second "A" stays, so callers must cope with repeats.
TEST(MappingTest, SourceCandidatesSkipEmptyNamesAndKeepRepeats) {
  Mapping m;
  m.source = "A";
  m.source_aliases = {"", "B", "A"};
  EXPECT_EQ(m.SourceCandidates(), (Header{"A", "B", "A"}));
  m.source.clear();
  EXPECT_EQ(m.SourceCandidates(), (Header{"B", "A"}));
}

// An exact pass tries each candidate against the header before a loose pass compares normalised
// names. The loose pass opens only when the alias list has an entry, even an empty one; without
// aliases, "RESULT" does not match "Result".
TEST(MappingTest, ResolveSourceBindsToTheColumnTheInputHas) {
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> aliases;
    Header header;
    // The header's own spelling on a match; on kNone or kAmbiguous, the mapping's source
    // unchanged.
    std::string name;
    SourceMatch match;
  };
  // Loose hits are counted by distinct spelling: {"Result", "Result"} is one hit and binds,
  // {"result", "RESULT"} is two and is ambiguous.
  const Case cases[] = {
      {"exact source", "Result", {}, {"Test", "Result"}, "Result", SourceMatch::kExact},
      {"candidate order decides, not header order", "A", {"B"}, {"B", "A"}, "A", SourceMatch::kExact},
      {"exact alias", "A", {"B"}, {"x", "B"}, "B", SourceMatch::kExact},
      {"no aliases: exact or nothing", "Result", {}, {"RESULT"}, "Result", SourceMatch::kNone},
      {"loose pass through an alias", "Patient Name", {"Patient"}, {"PATIENT  NAME", "X"},
       "PATIENT  NAME", SourceMatch::kNormalized},
      {"two loose hits are ambiguous", "Value", {"Result"}, {"result", "RESULT"}, "Value",
       SourceMatch::kAmbiguous},
      {"a repeated header name counts once", "X", {"result"}, {"Result", "Result"}, "Result",
       SourceMatch::kNormalized},
      {"no source, empty alias, nothing matches", "", {"", "Lab"}, {"Other"}, "", SourceMatch::kNone},
      {"no candidates at all", "", {""}, {"", "A"}, "", SourceMatch::kNone},
      {"only empty aliases still open the loose pass", "Result", {""}, {" result "}, " result ",
       SourceMatch::kNormalized},
      {"loose miss", "Result", {"Value"}, {"Res ult"}, "Result", SourceMatch::kNone},
      {"empty header", "Result", {"Value"}, {}, "Result", SourceMatch::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mapping m;
    m.source = c.source;
    m.source_aliases = c.aliases;
    auto [name, match] = m.ResolveSource(c.header);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(match, c.match);
  }
}

TEST(SchemaTest, HeaderLabelsFallBackToNames) {
  Schema s;
  // The second value of a Column is its label; "Result" leaves it empty and so shows its name.
  s.columns = {Column{"Test", "Analyte", "", ""}, Column{"Result", "", "number", ""}};
  EXPECT_EQ(s.ColumnNames(), (Header{"Test", "Result"}));
  EXPECT_EQ(s.HeaderLabels(), (Header{"Analyte", "Result"}));
}

}  // namespace
}  // namespace corvane::model
