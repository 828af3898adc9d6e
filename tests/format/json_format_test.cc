#include "format/json_format.h"

#include <gtest/gtest.h>

#include "dump.h"
#include "testing/expect.h"
#include "testing/read_all.h"

namespace corvane::format {
namespace {

using Strings = std::vector<std::string>;

TEST(JSONReaderTest, ReadsArraysAndObjectStreams) {
  const Strings want = {"{Test=GLU Result=90.0}", "{Result=1E3 Flag=true Note=}"};
  for (std::string input : {
           R"([{"Test":"GLU","Result":90.0},{"Result":1E3,"Flag":true,"Note":null}])",
           "{\"Test\":\"GLU\",\"Result\":90.0}\n{\"Result\":1E3,\"Flag\":true,\"Note\":null}\n",
           " \n{\"Test\":\"GLU\",\"Result\":90.0}{\"Result\":1E3,\"Flag\":true,\"Note\":null} ",
       }) {
    auto r = testread::ReadRecords(JSONReader(), input);
    ASSERT_OK(r);
    EXPECT_EQ(Dump(*r), want) << input;
  }
}

TEST(JSONReaderTest, ValuesBecomeText) {
  auto r = testread::ReadRecords(
      JSONReader(),
      R"([{"n": -0, "d": 1.50, "s": "say \"hi\" \u00e9\n", "o": {"b": 1, "a": [1, {"x" : " y "}]},)"
      R"( "e": {}, "f": false, "k": 1, "k": 2}, {}])");
  ASSERT_OK(r);
  EXPECT_EQ(Dump(*r), (Strings{"{n=-0 d=1.50 s=say \"hi\" é\n o={\"b\":1,\"a\":[1,{\"x\":\" y \"}]} "
                               "e={} f=false k=2}",
                               "{}"}));
}

TEST(JSONReaderTest, Errors) {
  struct Case {
    std::string input;
    std::string want;
  } cases[] = {
      {" \n\t", "json: empty input"},
      {"[]", "json: no records found"},
      {"[1]", "json: invalid JSON array of objects: element 1 is number, not an object"},
      {"[{}, null]", "json: record 2 is null, not an object"},
      {"null", "json: record 1 is null, not an object"},
      {"{} \"x\"", "json: invalid JSON object stream: value 2 is string, not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_ERROR(testread::ReadRecords(JSONReader(), c.input), c.want);
  }
  // Syntax errors carry the parser's own description.
  for (auto [input, prefix] : {std::pair{"[{}", "json: invalid JSON array of objects: "},
                               {"[{}] x", "json: invalid JSON array of objects: "},
                               {"\xEF\xBB\xBF[{}]", "json: invalid JSON object stream: "},
                               {"{\"a\":}", "json: invalid JSON object stream: "}}) {
    auto r = testread::ReadRecords(JSONReader(), input);
    ASSERT_FALSE(r.has_value()) << input;
    EXPECT_TRUE(r.error().message().starts_with(prefix)) << r.error().message();
    EXPECT_GT(r.error().message().size(), std::string_view(prefix).size());
  }
}

TEST(JSONValueToStringTest, Cases) {
  struct Case {
    std::string raw;
    std::string want;
  } cases[] = {
      {"", ""},           {" null ", ""},         {"\"a\\tb\"", "a\tb"}, {" 1.50 ", "1.50"},
      {"true", "true"},   {"[1, 2]", "[1,2]"},    {"{\"a\" : \"b c\"}", "{\"a\":\"b c\"}"},
      {"\"bad", "\"bad"}, {" nonsense ", "nonsense"},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonValueToString(c.raw), c.want) << c.raw;
}

TEST(JSONWriterTest, WritesStringsUnderHeaderLabels) {
  std::vector<Record> records = {
      MakeRecord({{"Test", "GLU <b>&"}, {"Result", "90"}}),
      MakeRecord({{"Test", "a\nb\"\\\x01\u2028\xff"}}),
  };
  Strings headers = {"Analyte", "Value"};
  std::string out = ">";
  ASSERT_OK(JSONWriter().Write(out, records, {"Test", "Result"}, &headers));
  EXPECT_EQ(out,
            ">[{\"Analyte\":\"GLU \\u003cb\\u003e\\u0026\",\"Value\":\"90\"},"
            "{\"Analyte\":\"a\\nb\\\"\\\\\\u0001\\u2028\\ufffd\",\"Value\":\"\"}]\n");

  out.clear();
  ASSERT_OK(JSONWriter().Write(out, {}, {"Test"}, nullptr));
  EXPECT_EQ(out, "[]\n");
}

TEST(JSONWriterTest, RoundTripsThroughTheReader) {
  std::vector<Record> records = {MakeRecord({{"a", "1.50"}, {"b", "x\ty"}}),
                                 MakeRecord({{"a", ""}, {"b", "é"}})};
  std::string out;
  ASSERT_OK(JSONWriter().Write(out, records, {"a", "b"}, nullptr));
  auto back = testread::ReadRecords(JSONReader(), out);
  ASSERT_OK(back);
  EXPECT_EQ(Dump(*back), Dump(records));
}

}  // namespace
}  // namespace corvane::format
