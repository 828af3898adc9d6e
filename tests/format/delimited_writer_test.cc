#include <gtest/gtest.h>

#include <random>

#include "format/delimited.h"
#include "testing/expect.h"
#include "testing/read_all.h"
#include "testing/records.h"

namespace corvane::format {
namespace {

using Strings = std::vector<std::string>;
using testrecords::Dump;
using testrecords::RecordOf;

std::string WriteOne(const Writer& w, const Record& rec, const Strings& columns) {
  std::string out;
  auto st = w.Write(out, {rec}, columns, nullptr);
  if (!st) return "error: " + st.error().message();
  return out;
}

TEST(DelimitedWriterTest, WritesHeaderLabelsAndOnlyTheListedColumns) {
  Strings columns = {"Test", "Result"}, headers = {"Analyte", "Value"};
  std::vector<Record> records = {
      RecordOf({{"Test", "Glucose"}, {"Result", "90"}, {"Extra", "x"}}),
      RecordOf({{"Result", "5"}}),                 // missing column: empty field
      RecordOf({{"Other", "y"}}),                  // none of the columns: delimiters only
      RecordOf({{"Result", "7"}, {"Test", "K"}}),  // another column order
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
    Record rec = RecordOf({{"a", "1"}, {"b", c.value}});
    EXPECT_EQ(WriteOne(CSVWriter(), rec, {"a", "b"}), "a,b\n1," + c.csv + "\n")
        << testing::PrintToString(c.value);
    EXPECT_EQ(WriteOne(TSVWriter(), rec, {"a", "b"}), "a\tb\n1\t" + c.tsv + "\n")
        << testing::PrintToString(c.value);
  }
}

// Fields are scanned as whole words (two overlapping 8-byte words up to 16 bytes, 16-byte blocks
// with an overlapping last one beyond): a byte that forces quotes must be found at every
// position of every length, and a byte that does not (the other format's delimiter) must not
// be taken for one.
TEST(DelimitedWriterTest, FindsQuoteForcingByteAtEveryPositionOfEveryLength) {
  for (char delimiter : {',', '\t', ';'}) {
    const char other = delimiter == ',' ? '\t' : ',';
    for (char special : {delimiter, '"', '\r', '\n', other}) {
      const bool forces = special != other;
      for (std::size_t len = 1; len <= 40; ++len) {
        for (std::size_t pos = 0; pos < len; ++pos) {
          std::string value(len, 'x');
          value[pos] = special;
          std::string want = value;
          if (forces) {
            std::string doubled = special == '"' ? std::string(value).insert(pos, "\"") : value;
            want = "\"" + doubled + "\"";
          } else if (pos == 0 && special == '\t') {
            want = "\"" + value + "\"";  // leading white space
          }
          std::string out;
          ASSERT_OK(writeDelimited(out, {RecordOf({{"a", "1"}, {"b", value}})}, {"a", "b"}, nullptr,
                                   delimiter, "csv"));
          std::string sep(1, delimiter);
          ASSERT_EQ(out, "a" + sep + "b\n1" + sep + want + "\n")
              << testing::PrintToString(delimiter) << " " << testing::PrintToString(value);
        }
      }
    }
  }
}

// Rows are encoded block by block: lines that straddle a block's end and fields larger than a
// block come out as they do one row at a time, and the output string is reserved once, to the
// exact length.
TEST(DelimitedWriterTest, LargeOutputMatchesRowByRowEncoding) {
  const Strings columns = {"id", "text", "note"};
  std::vector<Record> records;
  std::string want = "id,text,note\n";
  for (int i = 0; i < 20000; ++i) {
    Strings row = {std::to_string(i), std::string(i % 37, 'a' + i % 26), i % 5 ? "ok" : "a,\"b\""};
    if (i == 7000) row[1] = std::string(100000, 'y');                 // larger than a block
    if (i == 9000) row[1] = "\"" + std::string(50000, 'z') + ",\"";  // quoted, larger than a block
    if (i % 1000 == 3) row[2] = "";
    records.push_back(RecordOf({{"id", row[0]}, {"text", row[1]}, {"note", row[2]}}));
    appendRow(want, row, ',');
  }
  std::string out;
  ASSERT_OK(CSVWriter().Write(out, records, columns, nullptr));
  ASSERT_EQ(out.size(), want.size());
  EXPECT_TRUE(out == want);
  EXPECT_LE(out.capacity() - out.size(), 64u) << "the string grew more than once";

  // Rows handed to an encoder one at a time come out the same.
  std::string streamed;
  ASSERT_OK(writeDelimitedHeader(streamed, columns, nullptr, ',', "csv"));
  RowEncoder encoder(streamed, ',', 1000);
  for (const Record& rec : records) {
    std::vector<std::string_view> values;
    for (const std::string& c : columns) values.push_back(rec.GetOr(c));
    encoder.Add(values);
  }
  encoder.Finish();
  EXPECT_TRUE(streamed == want);

  // The same for a one-column table, whose empty values are written as "".
  std::vector<Record> single;
  std::string want_single = "v\n";
  for (int i = 0; i < 40000; ++i) {
    std::string v = i % 3 ? std::string(i % 11, 'q') : "";
    single.push_back(RecordOf({{"v", v}}));
    appendRow(want_single, Strings{v}, ',');
  }
  out.clear();
  ASSERT_OK(CSVWriter().Write(out, single, {"v"}, nullptr));
  EXPECT_TRUE(out == want_single);
  std::string streamed_single = "v\n";
  RowEncoder single_encoder(streamed_single, ',', 0);
  for (const Record& rec : single) {
    const std::string_view v = rec.GetOr("v");
    single_encoder.Add({&v, 1});
  }
  single_encoder.Finish();
  EXPECT_TRUE(streamed_single == want_single);
}

// A one-column row holding an empty value would be an empty line, which every reader skips:
// it is written as "" so that the row survives.
TEST(DelimitedWriterTest, SingleEmptyFieldIsQuotedSoTheRowIsNotLost) {
  std::string out;
  ASSERT_OK(
      CSVWriter().Write(out, {RecordOf({{"a", ""}}), RecordOf({{"a", "x"}})}, {"a"}, nullptr));
  EXPECT_EQ(out, "a\n\"\"\nx\n");
  auto back = testread::ReadRecords(CSVReader(), out);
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
          const std::string_view want = i == 0 ? columns[j] : records[i - 1].GetOr(columns[j]);
          ASSERT_EQ((*rows)[i][j], want) << testing::PrintToString(out);
        }
      }
      auto back = testread::ReadRecords(DelimitedReader("csv", delimiter, 1), out);
      ASSERT_OK(back);
      EXPECT_EQ(Dump(*back), Dump(records)) << testing::PrintToString(out);
    }
  }
}

}  // namespace
}  // namespace corvane::format
