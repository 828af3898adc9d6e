// Delimited and fixed-width files as real producers save them, read through readers configured
// from a source schema. The fixtures are made by tests/data/csv/make_fixtures.py.
#include <gtest/gtest.h>

#include "format/delimited.h"
#include "format/fixed_width.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/read_all.h"
#include "testing/records.h"

namespace corvane::format {
namespace {

using Strings = std::vector<std::string>;
using testrecords::Dump;
using testrecords::RecordOf;

std::string fixture(const std::string& name) {
  return testfiles::readAll(std::string(CORVANE_TEST_DATA) + "/csv/" + name);
}

// A reader of `format` configured from a schema that `set` fills in.
template <class Set>
std::shared_ptr<const Reader> configured(const std::string& format, std::int64_t header_row,
                                         const Set& set) {
  model::Schema source;
  source.format = format;
  source.header_row = header_row;
  set(source);
  if (format == "fixedwidth") return FixedWidthReader().Configured(source);
  if (format == "tsv") return TSVReader().Configured(source);
  return CSVReader().Configured(source);
}

TEST(DialectTest, RealFilesReadAsTheirProducerMeantThem) {
  const auto none = [](model::Schema&) {};
  struct Case {
    std::string file;
    std::string format;
    std::function<void(model::Schema&)> set;
    Strings want;
  } cases[] = {
      {"cr_only.csv",
       "csv",
       none,
       {"{Test=Glucose Result=5.4 Units=mmol/L}", "{Test=Sodium Result=140 Units=mmol/L}"}},
      {"cr_cr_lf.csv", "csv", none, {"{Test=Glucose Result=5.4}", "{Test=Sodium Result=140}"}},
      {"header_trailing_delimiter.csv",
       "csv",
       none,
       {"{Test=Glucose Result=5.4 Units=mmol/L}", "{Test=Sodium Result=140 Units=mmol/L}"}},
      {"utf16le_bom.tsv",
       "tsv",
       none,
       {"{Test=Glucose Result=5,4 Units=mmol/L}",
        "{Test=C\u00e9ruloplasmine Result=0,3 Units=g/L}"}},
      {"utf16be_bom.csv",
       "csv",
       none,
       {"{Test=Glucose Result=5.4}", "{Test=Note \U0001F9EA Result=ok}"}},
      {"semicolon_windows1252.csv",
       "csv",
       [](model::Schema& s) {
         s.delimiter = ";";
         s.encoding = "windows-1252";
       },
       {"{Analyt=Harns\u00e4ure Ergebnis=5,4 Einheit=mg/dl Preis=3 \u20ac}",
        "{Analyt=Vitamin B12 Ergebnis=320 Einheit=\u00b5g/l Preis=12 \u20ac}"}},
      {"comment_lines.csv",
       "csv",
       [](model::Schema& s) { s.comment_prefix = "#"; },
       {"{Test=Glucose Result=5.4 Units=mmol/L}", "{Test=Sodium Result=140 Units=mmol/L}"}},
      {"stray_quote.csv",
       "csv",
       [](model::Schema& s) { s.lazy_quotes = true; },
       {"{Test=Glucose Result=5.4 Comment=patient said \"fasting\"}"}},
      {"utf16le_bom.txt",
       "fixedwidth",
       [](model::Schema& s) {
         s.fixed_width_fields = {{"Code", 4}, {"Name", 10}, {"Value", 6}};
       },
       {"{Code=GLU Name=Glucose Value=98.5}", "{Code=NA Name=Natrium Value=140}"}},
  };
  for (const Case& c : cases) {
    // Detection of the header and a given header row (rows read as they are parsed) agree.
    for (std::int64_t header_row : {0, 1}) {
      auto reader = configured(c.format, header_row, c.set);
      auto records = testread::ReadRecords(*reader, fixture(c.file));
      SCOPED_TRACE(c.file);
      ASSERT_OK(records);
      EXPECT_EQ(Dump(*records), c.want) << c.file << " headerRow " << header_row;
    }
  }
}

TEST(DialectTest, CommentLinesAreNoRowsForTheHeaderRow) {
  auto reader = configured("csv", 2, [](model::Schema& s) { s.comment_prefix = "//"; });
  auto r = testread::ReadWithMatter(
      *reader, "// exported 2024-01-01\nLab report\n// header next\nTest,Result\nGLU,98\n// end\n");
  ASSERT_OK(r);
  EXPECT_EQ(Dump(r->records), (Strings{"{Test=GLU Result=98}"}));
  EXPECT_EQ(r->matter.Preamble, (Strings{"Lab report"}));
}

TEST(DialectTest, DialectSettingsChangeNothingWhenAbsent) {
  // Without the settings these files are read strictly, their bytes as they are.
  EXPECT_ERROR(testread::ReadRecords(CSVReader(), fixture("comment_lines.csv")),
               "csv: reading input: line 4, column 16: bare quote in unquoted field");
  EXPECT_ERROR(testread::ReadRecords(CSVReader(), fixture("stray_quote.csv")),
               "csv: reading input: line 2, column 26: bare quote in unquoted field");
  auto latin = testread::ReadRecords(CSVReader(), "Test\n\xB5g\n");
  ASSERT_OK(latin);
  EXPECT_EQ(Dump(*latin), (Strings{"{Test=\xB5g}"}));
}

TEST(DialectTest, ParserLineEnds) {
  struct Case {
    std::string input;
    bool cr_line_ends;
    std::string want;
  } cases[] = {
      {"a,b\rc\r\rd\r", true, "a/b|c|d"},      // CR ends rows, CR CR is an empty line
      {"\"x\ry\",z\rw\r", true, "x\ry/z|w"},   // a quoted CR stays data
      {"a\r\r\nb\r\r\n\r\r\n", false, "a|b"},  // CR CR LF is one line end
      {"\"a\"\r\r\nb\n", false, "a|b"},        // also after a closing quote
      {"a\r\rb\n", false, "a\r\rb"},           // other CRs are data
  };
  for (const Case& c : cases) {
    Dialect dialect;
    dialect.cr_line_ends = c.cr_line_ends;
    auto rows = ParseDelimited(c.input, dialect);
    ASSERT_OK(rows);
    std::string got;
    for (std::size_t i = 0; i < rows->size(); ++i) {
      if (i > 0) got += '|';
      for (std::size_t j = 0; j < (*rows)[i].size(); ++j) {
        if (j > 0) got += '/';
        got += (*rows)[i][j];
      }
    }
    EXPECT_EQ(got, c.want) << testing::PrintToString(c.input);
  }
  EXPECT_TRUE(crOnlyLineEnds("a\rb"));
  EXPECT_FALSE(crOnlyLineEnds("a\rb\n"));
  EXPECT_FALSE(crOnlyLineEnds("ab"));
}

TEST(DialectTest, ErrorsInCrOnlyTextCountItsLines) {
  EXPECT_ERROR(testread::ReadRecords(CSVReader(), "Test,Result\rGLU,9\"8\r"),
               "csv: reading input: line 2, column 6: bare quote in unquoted field");
}

TEST(DialectTest, HeaderTrailingFieldsAreDroppedOnlyOverARowThatMuchShorter) {
  struct Case {
    std::string input;
    Strings want;
  } cases[] = {
      // Two stray delimiters over rows two fields shorter.
      {"Test,Result,,\nGLU,98\nNA,140\n", {"{Test=GLU Result=98}", "{Test=NA Result=140}"}},
      // Rows as wide as the header keep the empty names.
      {"Test,Result,\nGLU,98,\n", {"{Test=GLU Result=98 \"\"=}"}},
  };
  for (const Case& c : cases) {
    for (std::int64_t header_row : {0, 1}) {
      auto records = testread::ReadRecords(CSVReader(header_row), c.input);
      ASSERT_OK(records);
      EXPECT_EQ(Dump(*records), c.want) << c.input << header_row;
    }
  }
  // A row one field short under two empty names is not the stray-delimiter shape: closing line.
  auto r = testread::ReadWithMatter(CSVReader(1), "Test,Result,,\nGLU,98,\n");
  ASSERT_OK(r);
  EXPECT_TRUE(r->records.empty());
  EXPECT_EQ(r->matter.Footer, (Strings{"GLU,98,"}));
  EXPECT_EQ(r->warnings,
            (Strings{"no data rows: 1 row(s) below the header were read as closing lines"}));
}

}  // namespace
}  // namespace corvane::format
