#include <gtest/gtest.h>

#include <random>

#include "dump.h"
#include "format/delimited.h"
#include "testing/expect.h"

namespace corvane::format {
namespace {

using Strings = std::vector<std::string>;

std::string WriteOne(const Writer& w, const Record& rec, const Strings& columns) {
  std::string out;
  auto st = w.Write(out, {rec}, columns, nullptr);
  if (!st) return "error: " + st.error().message();
  return out;
}

TEST(DelimitedWriterTest, WritesHeaderLabelsAndOnlyTheListedColumns) {
  Strings columns = {"Test", "Result"}, headers = {"Analyte", "Value"};
  std::vector<Record> records = {
      MakeRecord({{"Test", "Glucose"}, {"Result", "90"}, {"Extra", "x"}}),
      MakeRecord({{"Result", "5"}}),            // missing column: empty field
      MakeRecord({{"Other", "y"}}),             // none of the columns: delimiters only
      MakeRecord({{"Result", "7"}, {"Test", "K"}}),  // another column order
  };
  std::string out = "kept:";
  ASSERT_OK(CSVWriter().Write(out, records, columns, &headers));
  EXPECT_EQ(out, "kept:Analyte,Value\nGlucose,90\n,5\n,\nK,7\n");
}

TEST(DelimitedWriterTest, NoRecordsGiveTheHeaderLineAndNoHeadersGiveColumnNames) {
  std::string out;
  ASSERT_OK(TSVWriter().Write(out, {}, {"Test", "Result"}, nullptr));
  EXPECT_EQ(out, "Test\tResult\n");
}

TEST(DelimitedWriterTest, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::string value;
    std::string csv;
    std::string tsv;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"", "", ""},
      {"a,b", "\"a,b\"", "a,b"},
      {"a\tb", "a\tb", "\"a\tb\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {"a\nb", "\"a\nb\"", "\"a\nb\""},
      {"a\rb", "\"a\rb\"", "\"a\rb\""},
      {" lead", "\" lead\"", "\" lead\""},
      {"\tlead", "\"\tlead\"", "\"\tlead\""},
      {"\u00a0nbsp", "\"\u00a0nbsp\"", "\"\u00a0nbsp\""},  // Unicode white space
      {"\u3000ideo", "\"\u3000ideo\"", "\"\u3000ideo\""},
      {"trail ", "trail ", "trail "},
      {"\\.", "\"\\.\"", "\"\\.\""},
      {"\\.x", "\\.x", "\\.x"},
      {"\xff bad", "\xff bad", "\xff bad"},  // bytes written as held
      {"é", "é", "é"},
  };
  for (const Case& c : cases) {
    Record rec = MakeRecord({{"a", "1"}, {"b", c.value}});
    EXPECT_EQ(WriteOne(CSVWriter(), rec, {"a", "b"}), "a,b\n1," + c.csv + "\n")
        << testing::PrintToString(c.value);
    EXPECT_EQ(WriteOne(TSVWriter(), rec, {"a", "b"}), "a\tb\n1\t" + c.tsv + "\n")
        << testing::PrintToString(c.value);
  }
}

// A one-column row holding an empty value would be an empty line, which every reader skips:
// it is written as "" so that the row survives.
TEST(DelimitedWriterTest, SingleEmptyFieldIsQuotedSoTheRowIsNotLost) {
  std::string out;
  ASSERT_OK(CSVWriter().Write(out, {MakeRecord({{"a", ""}}), MakeRecord({{"a", "x"}})}, {"a"},
                              nullptr));
  EXPECT_EQ(out, "a\n\"\"\nx\n");
  auto back = CSVReader().Read(out);
  ASSERT_OK(back);
  EXPECT_EQ(Dump(*back), (Strings{"{a=}", "{a=x}"}));
}

TEST(DelimitedWriterTest, Errors) {
  std::string out;
  Strings two = {"Test", "Result"}, one = {"Analyte"}, none;
  EXPECT_ERROR(CSVWriter().Write(out, {}, {}, nullptr), "csv: no columns to write");
  EXPECT_ERROR(TSVWriter().Write(out, {}, two, &one),
               "tsv: headers length 1 does not match columns length 2");
  EXPECT_ERROR(CSVWriter().Write(out, {}, two, &none),
               "csv: headers length 0 does not match columns length 2");
  EXPECT_ERROR(writeDelimited(out, {}, two, nullptr, '"', "csv"),
               "csv: invalid delimiter \"\\\"\"");
  EXPECT_EQ(out, "");
}

// Whatever the writer writes, the reader reads back to the same fields.
TEST(DelimitedRoundTripTest, RandomRecordsReadBackUnchanged) {
  std::mt19937 rng(20240101);
  const std::string alphabet[] = {"a", "Z", "0", " ", ",", "\t", "\"", "\r", "\n", "\r\n",
                                  "\\", ".", "é", "\xff", "\u00a0", "{", "#"};
  auto randomText = [&](int max_len) {
    std::string s;
    int len = std::uniform_int_distribution<int>(0, max_len)(rng);
    for (int i = 0; i < len; ++i) s += alphabet[rng() % std::size(alphabet)];
    return s;
  };
  for (int iter = 0; iter < 2000; ++iter) {
    for (char delimiter : {',', '\t'}) {
      int width = std::uniform_int_distribution<int>(1, 4)(rng);
      Strings columns;
      for (int j = 0; j < width; ++j) columns.push_back("c" + std::to_string(j) + randomText(3));
      std::vector<Record> records(std::uniform_int_distribution<int>(0, 4)(rng));
      for (Record& r : records) {
        for (const auto& c : columns) r.Set(c, randomText(6));
      }
      std::string out;
      ASSERT_OK(writeDelimited(out, records, columns, nullptr, delimiter, "csv"));
      auto rows = ParseDelimited(out, delimiter);
      SCOPED_TRACE(testing::PrintToString(out));
      ASSERT_OK(rows);
      ASSERT_EQ(rows->size(), records.size() + 1) << testing::PrintToString(out);
      for (std::size_t i = 0; i < rows->size(); ++i) {
        ASSERT_EQ((*rows)[i].size(), columns.size());
        for (std::size_t j = 0; j < columns.size(); ++j) {
          const std::string& want = i == 0 ? columns[j] : records[i - 1].GetOr(columns[j]);
          ASSERT_EQ((*rows)[i][j], want) << testing::PrintToString(out);
        }
      }
      auto back = DelimitedReader("csv", delimiter, 1).Read(out);
      ASSERT_OK(back);
      EXPECT_EQ(Dump(*back), Dump(records)) << testing::PrintToString(out);
    }
  }
}

}  // namespace
}  // namespace corvane::format
