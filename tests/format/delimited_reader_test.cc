#include <gtest/gtest.h>

#include "format/delimited.h"
#include "testing/expect.h"
#include "testing/read_all.h"
#include "testing/records.h"

namespace corvane::format {
namespace {

using Strings = std::vector<std::string>;
using testrecords::Dump;
using testrecords::RecordOf;

// Every field of every row, rows joined by "|" and fields by "/".
std::string Fields(std::string_view input, char delimiter) {
  auto rows = ParseDelimited(input, delimiter);
  if (!rows) return "error: " + rows.error().message();
  std::string s;
  for (std::size_t i = 0; i < rows->size(); ++i) {
    if (i > 0) s += '|';
    for (std::size_t j = 0; j < (*rows)[i].size(); ++j) {
      if (j > 0) s += '/';
      s += (*rows)[i][j];
    }
  }
  return s;
}

TEST(DelimitedParserTest, SplitsFieldsAndRows) {
  struct Case {
    std::string input;
    char delimiter;
    std::string want;
  } cases[] = {
      {"a,b\nc,d\n", ',', "a/b|c/d"},
      {"a,b\r\nc,d\r\n", ',', "a/b|c/d"},              // CR LF folded
      {"a,b\nc,d", ',', "a/b|c/d"},                    // no final line feed
      {"a,b\r", ',', "a/b"},                           // a CR that ends the input ends the row
      {"\n\na\n\r\n\nb\n\n", ',', "a|b"},             // empty lines are no rows
      {"  \n", ',', "  "},                             // a line of blanks is one field
      {"a,,\n", ',', "a//"},                           // trailing empty fields
      {",\n", ',', "/"},
      {"a\rb,c\n", ',', "a\rb/c"},                     // a CR inside a line is data
      {"\"a,b\",\"c\"\"d\"\n", ',', "a,b/c\"d"},      // quoted delimiter, doubled quote
      {"\"line1\nline2\",x\n", ',', "line1\nline2/x"},  // quoted line feed
      {"\"a\r\nb\"\r\n", ',', "a\r\nb"},               // quoted CR LF kept as written
      {"\"\"\n", ',', ""},                             // a quoted empty field is a row
      {"\"x\"", ',', "x"},
      {"\"a\"\"\"\"b\",\"\"\n", ',', "a\"\"b/"},
      {" a , b \n", ',', " a / b "},                   // leading white space stays
      {"\xEF\xBB\xBFTest,Result\n", ',', "\xEF\xBB\xBFTest/Result"},  // BOM kept
      {"#x,y\n", ',', "#x/y"},                         // no comment character
      {"a\tb,c\n", '\t', "a/b,c"},
      {"\"a\tb\"\tc\n", '\t', "a\tb/c"},              // quoted tab in TSV
      {"a,b\nc\nd,e,f\n", ',', "a/b|c|d/e/f"},         // any width
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fields(c.input, c.delimiter), c.want) << testing::PrintToString(c.input);
  }
}

TEST(DelimitedParserTest, QuotingErrorsNameLineAndColumn) {
  struct Case {
    std::string input;
    char delimiter;
    std::string want;
  } cases[] = {
      {"a,b\nc,d\"e\n", ',', "line 2, column 4: bare quote in unquoted field"},
      {"a b\"\n", '\t', "line 1, column 4: bare quote in unquoted field"},
      {" \"a\"\n", ',', "line 1, column 2: bare quote in unquoted field"},
      {"x\n\"a\"b,c\n", ',', "line 2, column 4: text after closing quote"},
      {"\"a\" \n", ',', "line 1, column 4: text after closing quote"},
      {"a\n\"multi\nline\"x\n", ',', "line 3, column 6: text after closing quote"},
      {"a,\"open\nb,c\n", ',', "line 1, column 3: quoted field is never closed"},
      {"é,\"\"x\n", ',', "line 1, column 5: text after closing quote"},  // columns count characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fields(c.input, c.delimiter), "error: " + c.want) << testing::PrintToString(c.input);
  }
}

const char kReport[] =
    "Lab report,,\n"
    "Printed: 2024-01-01,,\n"
    "Test,Result,Units\n"
    "GLU,98,mg/dL\n"
    "NA,140,mmol/L\n"
    "End of report\n";

TEST(DelimitedReaderTest, FindsTheHeaderAndCapturesHeadingAndClosingLines) {
  for (std::int64_t header_row : {0, 3}) {
    auto r = testread::ReadWithMatter(CSVReader(header_row), kReport);
    ASSERT_OK(r);
    EXPECT_EQ(Dump(r->records), (Strings{"{Test=GLU Result=98 Units=mg/dL}",
                                         "{Test=NA Result=140 Units=mmol/L}"}))
        << header_row;
    EXPECT_EQ(r->matter.Preamble, (Strings{"Lab report,,", "Printed: 2024-01-01,,"}));
    EXPECT_EQ(r->matter.Footer, (Strings{"End of report"}));
  }
}

TEST(DelimitedReaderTest, HeaderRowOneTakesTheTitleAsHeader) {
  auto r = testread::ReadWithMatter(CSVReader(1), kReport);
  ASSERT_OK(r);
  ASSERT_EQ(r->records.size(), 4u);
  EXPECT_EQ(Dump(r->records[0]), "{Lab report=Printed: 2024-01-01 \"\"=}");
  EXPECT_EQ(Dump(r->records[1]), "{Lab report=Test \"\"=Units}");  // "" set twice: last value
  EXPECT_TRUE(r->matter.Preamble.empty());
  EXPECT_EQ(r->matter.Footer, (Strings{"End of report"}));
}

TEST(DelimitedReaderTest, Errors) {
  struct Case {
    std::string input;
    std::int64_t header_row;
    std::string want;
  } cases[] = {
      {kReport, 9, "csv: headerRow 9 exceeds the 6 rows in the input"},
      {"", 0, "csv: empty input, no header row"},
      {"\n\r\n\n", 0, "csv: empty input, no header row"},
      {"Test,Result,Units\nGLU,98,mg\nNA,140\nK,4,mmol\n", 0,
       "csv: data row 2 has 2 fields, want 3 (header)"},
      {"Test,Result\nGLU,98\nNA,140,x\n", 0, "csv: data row 2 has 3 fields, want 2 (header)"},
      // The first row whose count differs is named, though a later wider row causes the failure.
      {"Test,Result,Units\nGLU,98,mg\nnote\nNA,140,mg,extra\n", 0,
       "csv: data row 2 has 1 fields, want 3 (header)"},
      {"Test,Result\nGLU,9\"8\n", 0, "csv: reading input: line 2, column 6: bare quote in unquoted field"},
      // With the header's row given, rows are handed on as they are parsed; errors found later
      // in the input are still the ones reported.
      {"Test,Result,Units\nGLU,98,mg\nnote\nNA,140,mg\n", 1,
       "csv: data row 2 has 1 fields, want 3 (header)"},
      {"Test,Result\nGLU,98\nNA,140,x\nK,\"4\n", 1,
       "csv: reading input: line 4, column 3: quoted field is never closed"},
      {"Test,Result\nGLU,98\n", 3, "csv: headerRow 3 exceeds the 2 rows in the input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_ERROR(testread::ReadWithMatter(CSVReader(c.header_row), c.input), c.want);
    EXPECT_ERROR(testread::ReadRecords(CSVReader(c.header_row), c.input), c.want);
    for (bool take : {true, false}) {
      HandlerOf each([&](Record&&) { return take; });
      EXPECT_ERROR(CSVReader(c.header_row).Read(c.input, each), c.want);
    }
  }
  EXPECT_ERROR(testread::ReadRecords(TSVReader(), "Test\tResult\nGLU\t9\"8\n"),
               "tsv: reading input: line 2, column 6: bare quote in unquoted field");
}

// Read hands over the records, stops when told, and still counts every record and captures the
// closing lines.
TEST(DelimitedReaderTest, ReadHandsRecordsOverUntilTold) {
  for (std::int64_t header_row : {0, 3}) {
    Strings handed;
    HandlerOf each([&](Record&& rec) {
      handed.push_back(Dump(rec));
      return false;
    });
    auto r = CSVReader(header_row).Read(kReport, each);
    ASSERT_OK(r);
    EXPECT_EQ(handed, (Strings{"{Test=GLU Result=98 Units=mg/dL}"})) << header_row;
    EXPECT_EQ(r->records, 2u);
    EXPECT_EQ(r->matter.Preamble, (Strings{"Lab report,,", "Printed: 2024-01-01,,"}));
    EXPECT_EQ(r->matter.Footer, (Strings{"End of report"}));
  }
}

// Takes each record's dump into `into`, offering `second` as the handler of a second part.
class PartsInto final : public RecordHandler {
 public:
  PartsInto(Strings& into, RecordHandler* second) : into_(into), second_(second) {}
  bool Take(Record&& rec) override {
    into_.push_back(Dump(rec));
    return true;
  }
  RecordHandler* SecondPart() override { return second_; }

 private:
  Strings& into_;
  RecordHandler* second_;
};

// A large input read in two parts on two threads gives the records, counts, closing lines and
// errors that one reading gives, whatever the rows around the cut hold (quoted line feeds and
// quotes included).
TEST(DelimitedReaderTest, LargeInputReadInTwoPartsReadsAsOne) {
  std::string body;
  for (int i = 0; body.size() < kSplitBytes + 4096; ++i) {
    body += std::to_string(i) + (i % 7 == 0 ? ",\"multi\nline \"\"q\"\"\"" : ",plain") + ",x\n";
  }
  const std::string header = "Title\nid,text,flag\n";
  struct Case {
    std::string name;
    std::string input;
    bool cut = true;  // whether the second part is known to get records before any error
  } cases[] = {
      {"plain", header + body},
      {"footer", header + body + "end\nsigned,\n"},
      {"odd row early, records later", header + "short\n" + body},
      // The cut falls just after the middle's line feed, which here ends the short row: full
      // rows follow it only in the second part.
      {"odd row last before the cut, records only after it", header + body + "short\n" + body},
      {"wide row late", header + body + "1,2,3,4\n"},
      {"parse error late", header + body + "1,\"2\n"},
      {"parse error early", header + "1,2\"\n" + body, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CSVReader reader(2);
    auto whole = testread::ReadWithMatter(reader, c.input);
    Strings first, second;
    PartsInto later(second, nullptr), earlier(first, &later);
    auto parts = reader.Read(c.input, earlier);
    if (c.cut) {
      EXPECT_FALSE(second.empty()) << "the input was not cut";
    }
    if (!whole) {
      EXPECT_ERROR(parts, whole.error().message());
      continue;
    }
    ASSERT_OK(parts);
    EXPECT_EQ(parts->first_records, first.size());
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, Dump(whole->records));
    EXPECT_EQ(parts->records, whole->records.size());
    EXPECT_EQ(parts->matter.Preamble, whole->matter.Preamble);
    EXPECT_EQ(parts->matter.Footer, whole->matter.Footer);
  }
}

TEST(DelimitedReaderTest, ShortRowsAtTheEndAreTheFooter) {
  struct Case {
    std::string input;
    Strings records;
    Strings footer;
  } cases[] = {
      {"Test,Result,Units\nGLU,98,mg\nNA,140\n", {"{Test=GLU Result=98 Units=mg}"}, {"NA,140"}},
      {"Test,Result,Units\n", {}, {}},
      {"Test,Result,Units\nsigned\n\"Dr X, MD\",\n", {}, {"signed", "\"Dr X, MD\","}},
  };
  for (const Case& c : cases) {
    auto r = testread::ReadWithMatter(CSVReader(), c.input);
    ASSERT_OK(r);
    EXPECT_EQ(Dump(r->records), c.records) << c.input;
    EXPECT_EQ(r->matter.Footer, c.footer) << c.input;
  }
}

TEST(DelimitedReaderTest, RowsOfBlanksAreDataAndValuesAreNotTrimmed) {
  auto r = testread::ReadRecords(CSVReader(), "Test,Result\n , \nGLU , 98\n");
  ASSERT_OK(r);
  EXPECT_EQ(Dump(*r), (Strings{"{Test=  Result= }", "{Test=GLU  Result= 98}"}));
}

TEST(DelimitedReaderTest, SingleColumnTakesTheFirstRowAsHeader) {
  auto r = testread::ReadRecords(CSVReader(), "Analyte\nGLU\nNA\n");
  ASSERT_OK(r);
  EXPECT_EQ(Dump(*r), (Strings{"{Analyte=GLU}", "{Analyte=NA}"}));
}

TEST(DelimitedReaderTest, RepeatedHeaderNameKeepsFirstPlaceAndLastValue) {
  auto r = testread::ReadRecords(CSVReader(), "Test,Result,Test\nGLU,98,glucose\n");
  ASSERT_OK(r);
  EXPECT_EQ(Dump(*r), (Strings{"{Test=glucose Result=98}"}));
}

TEST(DelimitedReaderTest, TsvReadsQuotedTabsAndUnquotedCommas) {
  auto r =
      testread::ReadWithMatter(TSVReader(), "Report, v2\t\nTest\tResult\n\"a\tb\"\t1,5\nx\ty\n");
  ASSERT_OK(r);
  EXPECT_EQ(Dump(r->records), (Strings{"{Test=a\tb Result=1,5}", "{Test=x Result=y}"}));
  EXPECT_EQ(r->matter.Preamble, (Strings{"Report, v2\t"}));
}

TEST(DelimitedReaderTest, CapturedLinesAreReEncoded) {
  auto r = testread::ReadWithMatter(CSVReader(3),
                                    "\"plain\",\" lead\",\"a,b\"\n\"q\"\"uote\",\\.,\n"
                                    "Test,Result,Units\nGLU,98,mg\n");
  ASSERT_OK(r);
  EXPECT_EQ(r->matter.Preamble, (Strings{"plain,\" lead\",\"a,b\"", "\"q\"\"uote\",\"\\.\","}));
}

TEST(HeaderLineIndexTest, PicksTheFirstFullRowWithAnotherOfItsWidthBelow) {
  using Rows = std::vector<Strings>;
  struct Case {
    Rows rows;
    std::size_t want;
  } cases[] = {
      {{{"Title", "", ""}, {"a", "b", "c"}, {"1", "2", "3"}}, 1},
      {{{"a", "b", "c"}}, 0},                       // no row of its width below
      {{{"x"}, {"a", "b", "c"}, {"x"}}, 0},
      {{{" ", ""}, {"", "  "}}, 0},                 // all blank
      {{{"T"}, {"a", "b", ""}, {"1", "", ""}}, 1},  // widest non-blank 2: threshold 2
      {{{"T"}, {"a"}, {"b"}}, 0},                   // single column
      {{{"T", "", ""}, {"a", "b", "c", "d"}, {"1", "2", "3"}, {"1", "2", "3", "4"}}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(headerLineIndex(c.rows), c.want) << testing::PrintToString(c.rows);
  }
}

}  // namespace
}  // namespace corvane::format
