/*
 * Checks the reader that turns JSON objects into text records, and the writer that turns records
 * back into an array of objects. The reader takes either one array or a run of objects, and both
 * forms must give the same records. Number texts are followed closely in both directions: the
 * reader keeps them as written, and the writer leaves out the quotes only on request and only when
 * the text would survive. Errors are compared by their full message, except for syntax errors,
 * where only the prefix is fixed.
 */
#include "format/json_format.h"

#include <gtest/gtest.h>

#include "testing/expect.h"
#include "testing/memory_limit.h"
#include "testing/read_all.h"
#include "testing/records.h"

namespace corvane::format {
namespace {

using Strings = std::vector<std::string>;
using testrecords::Dump;
using testrecords::RecordOf;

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

// Objects mostly repeat the keys of the one before; those that differ from it anywhere (fewer,
// more, other, repeated) still read as their own keys, in their own order.
TEST(JSONReaderTest, ObjectsOfChangingKeysKeepTheirOwn) {
  // The order of the rows matters, since each object is read after the one above it. The key list
  // shrinks, grows, empties, changes order and repeats a name, and {"k": 5} then follows an object
  // that held k twice.
  const struct {
    const char* object;
    const char* want;
  } objects[] = {
      {R"({"a": 1, "b": 2})", "{a=1 b=2}"},
      {R"({"a": 3, "b": 4})", "{a=3 b=4}"},
      {R"({"a": 5})", "{a=5}"},
      {R"({"a": 6, "b": 7, "c": 8})", "{a=6 b=7 c=8}"},
      {"{}", "{}"},
      {R"({"a": 9, "b": 10, "c": 11})", "{a=9 b=10 c=11}"},
      {R"({"b": 12, "a": 13})", "{b=12 a=13}"},
      {R"({"k": 1, "k": 2})", "{k=2}"},
      {R"({"k": 3, "k": 4})", "{k=4}"},
      {R"({"k": 5})", "{k=5}"},
      {R"({"a": 14, "b": 15})", "{a=14 b=15}"},
  };
  std::string array, stream;
  Strings want;
  for (const auto& o : objects) {
    // `array` is empty only for the first object, which gets the opening bracket; later ones get a
    // comma. The closing bracket is added where the inputs are listed.
    array += (array.empty() ? "[" : ", ") + std::string(o.object);
    stream += std::string(o.object) + "\n";
    want.push_back(o.want);
  }
  for (const std::string& input : {array + "]", stream}) {
    auto r = testread::ReadRecords(JSONReader(), input);
    ASSERT_OK(r);
    EXPECT_EQ(Dump(*r), want) << input;
  }
}

// No tree of the document is held while its records are made: neither a wide object nor many
// small ones cost the reader more than a few times their text.
TEST(JSONReaderTest, ReadsInMemoryNearTheSizeOfTheRecords) {
  if (!testlimits::kMemoryLimitsWork) GTEST_SKIP() << "no memory limits under sanitizers";
  // One object with 300,000 different keys, about 3.5 MB of text. The second input has 100,000
  // objects with the same five keys, about 6.9 MB. Both must be read within 64 MiB.
  std::string wide = "[{";
  for (int i = 0; i < 300'000; ++i) {
    wide += (i > 0 ? ",\"c" : "\"c") + std::to_string(i) + "\":" + std::to_string(i % 10);
  }
  wide += "}]";
  std::string many = "[";
  for (int i = 0; i < 100'000; ++i) {
    many += (i > 0 ? ",{" : "{") + std::string(R"("id":)") + std::to_string(i) +
            R"(,"code":"GLU","result":"5.5","units":"mmol/L","flag":"N"})";
  }
  many += "]";
  for (const std::string* input : {&wide, &many}) {
    SCOPED_TRACE(input->size());
    EXPECT_EQ(testlimits::RunWithinMemory(64 << 20,
                                          [input] {
                                            auto r = testread::ReadRecords(JSONReader(), *input);
                                            // A read that fails or finds nothing must not pass for
                                            // one that needed little memory.
                                            return r && !r->empty();
                                          }),
              "");
  }
}

// A number past a double's range has the document read again: the records before it are not
// doubled, and a fault found before it still decides the message.
TEST(JSONReaderTest, NumbersPastADoubleReadOnce) {
  // A double ends near 1.8e308, so 1e400 has no finite value as one. Its text is kept instead,
  // also inside the nested array.
  auto r = testread::ReadRecords(JSONReader(), R"([{"a": 1}, {"a": 1e400, "b": [2e400]}])");
  ASSERT_OK(r);
  EXPECT_EQ(Dump(*r), (Strings{"{a=1}", "{a=1e400 b=[2e400]}"}));
  r = testread::ReadRecords(JSONReader(), "{\"a\": 1}\n{\"a\": -1E999}\n{\"b\": 2}");
  ASSERT_OK(r);
  EXPECT_EQ(Dump(*r), (Strings{"{a=1}", "{a=-1E999}", "{b=2}"}));
  // Element 2 comes before the large number and is the fault reported. The null in element 1 is
  // not, because an element of another kind takes precedence over a null.
  EXPECT_ERROR(testread::ReadRecords(JSONReader(), R"([null, 3, {"a": 1e400}])"),
               "json: invalid JSON array of objects: element 2 is number, not an object");
}

TEST(JSONReaderTest, Errors) {
  // Positions count from 1. The wording tells the forms apart: a wrong kind is an "element" in an
  // array and a "value" in a stream, while a null is a "record" in both.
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
      // An element that is no object is told before a null one, wherever it stands.
      {"[null, {}, [1], true]",
       "json: invalid JSON array of objects: element 3 is array, not an object"},
      {"null {} 1", "json: invalid JSON object stream: value 3 is number, not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_ERROR(testread::ReadRecords(JSONReader(), c.input), c.want);
  }
  // Syntax errors carry the parser's own description.
  for (auto [input, prefix] : {std::pair{"[{}", "json: invalid JSON array of objects: "},
                               {"[1, {}", "json: invalid JSON array of objects: "},
                               {"[{}] x", "json: invalid JSON array of objects: "},
                               {"\xEF\xBB\xBF[{}]", "json: invalid JSON object stream: "},
                               {"{\"a\":}", "json: invalid JSON object stream: "}}) {
    // The byte order mark is not skipped, so that input does not count as starting with a bracket
    // and fails as an object stream.
    auto r = testread::ReadRecords(JSONReader(), input);
    ASSERT_FALSE(r.has_value()) << input;
    EXPECT_TRUE(r.error().message().starts_with(prefix)) << r.error().message();
    // Something must follow the prefix, but its wording is left to the parser.
    EXPECT_GT(r.error().message().size(), std::string_view(prefix).size());
  }
}

// Text that is not valid JSON is no error here: it comes back with the blanks around it removed,
// so an unterminated "bad keeps its opening quote. Empty text and null both give an empty string.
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
      RecordOf({{"Test", "GLU <b>&"}, {"Result", "90"}}),
      RecordOf({{"Test", "a\nb\"\\\x01\u2028\xff"}}),
  };
  Strings headers = {"Analyte", "Value"};
  // Starting with text in the string shows that the writer appends and does not clear.
  std::string out = ">";
  ASSERT_OK(JSONWriter().Write(out, records, {"Test", "Result"}, &headers));
  EXPECT_EQ(out,
            ">[{\"Analyte\":\"GLU \\u003cb\\u003e\\u0026\",\"Value\":\"90\"},"
            "{\"Analyte\":\"a\\nb\\\"\\\\\\u0001\\u2028\\ufffd\",\"Value\":\"\"}]\n");

  out.clear();
  // No records still give a valid array, although the reader refuses [] for having no records.
  ASSERT_OK(JSONWriter().Write(out, {}, {"Test"}, nullptr));
  EXPECT_EQ(out, "[]\n");
}

TEST(JSONWriterTest, RoundTripsThroughTheReader) {
  // Both records set both columns. A column left out would be written as an empty string and come
  // back as a field the original did not have.
  std::vector<Record> records = {RecordOf({{"a", "1.50"}, {"b", "x\ty"}}),
                                 RecordOf({{"a", ""}, {"b", "é"}})};
  std::string out;
  ASSERT_OK(JSONWriter().Write(out, records, {"a", "b"}, nullptr));
  auto back = testread::ReadRecords(JSONReader(), out);
  ASSERT_OK(back);
  EXPECT_EQ(Dump(*back), Dump(records));
}

TEST(JSONWriterTest, PrettyIndentsObjectsAndMembers) {
  std::vector<Record> records = {RecordOf({{"Test", "GLU"}, {"Result", "<5"}}),
                                 RecordOf({{"Test", "NA"}})};
  std::string out;
  ASSERT_OK(JSONWriter({.pretty = true}).Write(out, records, {"Test", "Result"}, nullptr));
  EXPECT_EQ(out,
            "[\n"
            "  {\n"
            "    \"Test\": \"GLU\",\n"
            "    \"Result\": \"\\u003c5\"\n"
            "  },\n"
            "  {\n"
            "    \"Test\": \"NA\",\n"
            "    \"Result\": \"\"\n"
            "  }\n"
            "]\n");
  out.clear();
  ASSERT_OK(JSONWriter({.pretty = true}).Write(out, {}, {"Test"}, nullptr));
  EXPECT_EQ(out, "[]\n");
}

TEST(JSONWriterTest, InfersNumbersOnlyWhenNothingIsLost) {
  struct Case {
    const char* text;
    bool number;
  };
  // A text passes if writing its double again gives the same text, within a limit on size. 7.10
  // would turn into 7.1 and 1e5 into 100000, so both stay strings. 9007199254740992 is 2^53, up to
  // which a double holds every integer; 9007199254740993 would round, and 9007199254740994 is
  // refused although a double holds it exactly. 1e+21 is also past that limit.
  const Case cases[] = {
      {"12", true},          {"3.5", true},           {"-0.25", true},
      {"0", true},           {"100000", true},        {"0.1", true},
      {"9007199254740992", true},                     {"1e-05", true},
      {"1e+21", false},
      {"7.10", false},       {"0042", false},         {"1e5", false},
      {"1E3", false},        {"-0", false},           {".5", false},
      {"5.", false},         {"+5", false},           {"9007199254740993", false},
      {"9007199254740994", false},                    {"12345678901234567890", false},
      {"0.30000000000000004", true},                  {"0.3000000000000000444", false},
      {"NaN", false},        {"inf", false},          {"1,5", false},
      {" 7", false},         {"", false},             {"0x10", false},
  };
  for (const Case& c : cases) EXPECT_EQ(JSONNumberIsLossless(c.text), c.number) << c.text;

  // Inference works value by value: only 42 loses its quotes, while 7.10 beside it stays a string.
  std::vector<Record> records = {RecordOf({{"a", "7.10"}, {"b", "42"}, {"c", "x"}})};
  std::string out;
  ASSERT_OK(JSONWriter({.infer_numbers = true}).Write(out, records, {"a", "b", "c"}, nullptr));
  EXPECT_EQ(out, "[{\"a\":\"7.10\",\"b\":42,\"c\":\"x\"}]\n");
}

}  // namespace
}  // namespace corvane::format
