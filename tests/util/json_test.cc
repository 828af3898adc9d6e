/*
 * Pins the JSON reader, field decoder and writer. Parsing gives a tree that keeps member order,
 * repeated keys and the text of numbers; Raw cuts a value's source out of the document, so it must
 * be given the same text that was parsed. The same input can also be read element by element
 * through a visitor, with the same error messages as the tree parser. ObjectFields then moves a
 * parsed object into variables, while a DecodeWatch records which keys were used. The last tests
 * cover writing, both compact and indented.
 */
#include "util/json.h"

#include <gtest/gtest.h>

#include "testing/expect.h"

namespace corvane::util::json {
namespace {

// The key "b" appears twice and both members stay, hence four members rather than three.
TEST(JsonTest, TreeKeepsOrderRepeatsNumberTextAndSpans) {
  const std::string doc = R"( {"b": 1.50, "a": [1E3, -0, {"x": null}], "b": "t\u00e9", "c": true} )";
  auto v = Parse(doc);
  ASSERT_OK(v);
  ASSERT_EQ(v->kind, Kind::kObject);
  ASSERT_EQ(v->members.size(), 4u);
  EXPECT_EQ(v->members[0].key, "b");
  EXPECT_EQ(v->members[0].value.text, "1.50");
  EXPECT_EQ(v->members[0].value.Raw(doc), "1.50");
  const Value& a = v->members[1].value;
  EXPECT_EQ(a.Raw(doc), R"([1E3, -0, {"x": null}])");
  EXPECT_EQ(a.items[0].text, "1E3");
  EXPECT_EQ(a.items[1].text, "-0");
  EXPECT_EQ(a.items[2].Raw(doc), R"({"x": null})");
  EXPECT_EQ(a.items[2].members[0].value.Raw(doc), "null");
  // For a string, text is the decoded value, here é as two UTF-8 bytes, whereas Raw still shows
  // the quotes and the escape.
  EXPECT_EQ(v->members[2].value.text, "t\xc3\xa9");
  EXPECT_EQ(v->members[2].value.Raw(doc), R"("t\u00e9")");
  // The document starts and ends with a blank; the root's span leaves both out.
  EXPECT_EQ(v->Raw(doc), doc.substr(1, doc.size() - 2));
}

// Numbers keep their text whatever their size, also past what a double holds.
TEST(JsonTest, NumbersBeyondADoubleKeepTheirText) {
  // 400 nines are far above the largest double, about 1.8e308, without any exponent being written.
  const std::string huge(400, '9');
  const std::string doc = "{\"a\": 1e400, \"b\": [-2.5E+99999, " + huge +
                          ", \"1e999\", 7, 0.5e-999], \"c\": {\"d\": 1E309}}";
  auto v = Parse(doc);
  ASSERT_OK(v);
  EXPECT_EQ(v->members[0].value.text, "1e400");
  const Value& b = v->members[1].value;
  ASSERT_EQ(b.items.size(), 5u);
  EXPECT_EQ(b.items[0].text, "-2.5E+99999");
  EXPECT_EQ(b.items[0].kind, Kind::kNumber);
  EXPECT_EQ(b.items[1].text, huge);
  // Quoted digits must stay a string even when they look like an oversized number.
  EXPECT_EQ(b.items[2].kind, Kind::kString);
  EXPECT_EQ(b.items[2].text, "1e999");
  EXPECT_EQ(b.items[3].text, "7");
  EXPECT_EQ(b.items[4].Raw(doc), "0.5e-999");
  EXPECT_EQ(v->members[2].value.members[0].value.Raw(doc), "1E309");

  // The first document is ordinary and the next two are oversized, so values read before and after
  // the first oversized number must all be in the result.
  auto stream = ParseStream("{\"a\": 1}\n{\"a\": 1e400}\n{\"a\": 2e400}");
  ASSERT_OK(stream);
  ASSERT_EQ(stream->size(), 3u);
  EXPECT_EQ((*stream)[2].members[0].value.text, "2e400");

  // A document that is wrong elsewhere fails as it does with small numbers.
  for (const char* bad : {"[1e999, 01]", "[1e999, {12: 1}]", "[1e999, 1.]", "[1e999, -]",
                          "[1e999, \"open]", "[1e999, 1e]"}) {
    std::string small = bad;
    // Swaps the five characters "1e999" for the equally long "1e000", so a position in the error
    // message stays the same and the two messages can be compared whole.
    small.replace(1, 5, "1e000");
    auto want = Parse(small);
    ASSERT_FALSE(want) << small;
    EXPECT_ERROR(Parse(bad), want.error().message());
  }
}

// Inner and outer containers end on neighbouring brackets here, so a span that ran one bracket too
// far or stopped one short would show.
TEST(JsonTest, SpansOfNestedContainersClosingTogether) {
  const std::string doc = R"({"config": {"table": {"A": "x"}}, "l": [[1], [[2]]]})";
  auto v = Parse(doc);
  ASSERT_OK(v);
  EXPECT_EQ(v->members[0].value.Raw(doc), R"({"table": {"A": "x"}})");
  EXPECT_EQ(v->members[0].value.members[0].value.Raw(doc), R"({"A": "x"})");
  EXPECT_EQ(v->members[1].value.Raw(doc), "[[1], [[2]]]");
  EXPECT_EQ(v->members[1].value.items[1].Raw(doc), "[[2]]");
  EXPECT_EQ(v->Raw(doc), doc);
}

TEST(JsonTest, ParseRefusesTrailingDataAndDeepNesting) {
  EXPECT_FALSE(Parse("{} {}").has_value());
  EXPECT_FALSE(Parse("[1,]").has_value());
  EXPECT_FALSE(Parse("").has_value());
  // The brackets balance, so it is the depth of 5000 alone that is refused.
  EXPECT_FALSE(Parse(std::string(5000, '[') + std::string(5000, ']')).has_value());
  EXPECT_OK(Parse(" 7 \n"));
}

// Documents may follow each other after a newline or a blank. Blank input is an empty stream and
// no error, unlike Parse, which refuses an empty text.
TEST(JsonTest, StreamParsesConcatenatedDocuments) {
  auto vs = ParseStream("{\"a\":1}\n{\"a\":2} {\"a\":3}");
  ASSERT_OK(vs);
  ASSERT_EQ(vs->size(), 3u);
  EXPECT_EQ((*vs)[2].members[0].value.text, "3");
  auto empty = ParseStream(" \n");
  ASSERT_OK(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(ParseStream("{\"a\":1} x").has_value());
}

// Tells every event of a document read element by element as a word: "0:object", a member as
// "key=text" (a container as its raw text and how many children it kept), "end", "restart 0".
class EventLog final : public ElementVisitor {
 public:
  // Keeps only a view, so the document must outlive the log, and it must be the text given to the
  // parser for Raw to cut the right part.
  explicit EventLog(std::string_view doc) : doc_(doc) {}
  void Begin(std::size_t index, Kind kind) override {
    log += std::to_string(index) + ":" + std::string(KindName(kind)) + " ";
  }
  void Member(std::string key, const Value& value) override {
    log += key + "=";
    // The child count shows whether a container member was handed over with its children or, as
    // the cases below expect with "(0)", only with its span.
    if (value.kind == Kind::kArray || value.kind == Kind::kObject) {
      log += std::string(value.Raw(doc_)) + "(" +
             std::to_string(value.items.size() + value.members.size()) + ")";
    } else {
      // A null has no text of its own and is logged as "c=" with nothing behind it.
      log += value.kind == Kind::kBool ? (value.boolean ? "true" : "false") : value.text;
    }
    log += " ";
  }
  void End() override { log += "end "; }
  // Elements from index on are reported again after this call, so a visitor that collects them has
  // to drop what it holds from there. The log keeps the earlier words on purpose, to show the
  // repetition.
  void Restart(std::size_t index) override { log += "restart " + std::to_string(index) + " "; }

  std::string log;

 private:
  std::string_view doc_;
};

// Members are reported only for elements that are objects; numbers, nulls and arrays give just a
// begin and an end. After an oversized number an array starts over at 0, but a stream at the
// document concerned: in the last case document 0 is not repeated, and 3e999 in document 2 causes
// no second restart.
TEST(JsonTest, ElementsAreHandedOverMemberByMember) {
  const struct {
    bool stream;
    std::string doc;
    std::string want;
  } cases[] = {
      {false, R"([{"a": 1, "b": {"c": [2, {"d": 3}]}, "a": "x"}, 5, null, [1, {"e": 4}], {}])",
       R"(0:object a=1 b={"c": [2, {"d": 3}]}(0) a=x end 1:number end 2:null end 3:array end )"
       "4:object end "},
      {true, "{\"a\": [1]}\n 7 \"s\"{\"b\": true, \"c\": null}",
       "0:object a=[1](0) end 1:number end 2:string end 3:object b=true c= end "},
      // A number past a double's range has the parser start over from a copy of the document.
      {false, R"([{"a": 1}, {"b": 1e400}])",
       "0:object a=1 end 1:object restart 0 0:object a=1 end 1:object b=1e400 end "},
      {true, "{\"a\": 1} {\"b\": -2E999} {\"c\": 3e999}",
       "0:object a=1 end 1:object restart 1 1:object b=-2E999 end 2:object c=3e999 end "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    EventLog events(c.doc);
    if (c.stream) {
      ASSERT_OK(ParseStreamItems(c.doc, events));
    } else {
      auto root = ParseArrayItems(c.doc, events);
      ASSERT_OK(root);
      EXPECT_EQ(root->kind, Kind::kArray);
      // The elements went to the visitor, so the returned root is an empty shell that still spans
      // the whole array.
      EXPECT_TRUE(root->items.empty());
      EXPECT_EQ(root->Raw(c.doc), c.doc);
    }
    EXPECT_EQ(events.log, c.want);
  }

  // A root that is no array comes back whole.
  EventLog events("");
  auto object = ParseArrayItems(R"({"a": [1, 2]})", events);
  ASSERT_OK(object);
  // With an object as root the visitor hears nothing and the children are kept in the tree
  // instead.
  EXPECT_EQ(object->members[0].value.items.size(), 2u);
  EXPECT_EQ(events.log, "");

  // Faults read as Parse's and ParseStream's, after the elements before them.
  const std::string bad = R"([{"a": 1}, {"b": }])";
  EventLog partial(bad);
  EXPECT_ERROR(ParseArrayItems(bad, partial), Parse(bad).error().message());
  // The second element has begun but never ends, so a visitor may treat an element as complete
  // only after End.
  EXPECT_EQ(partial.log, "0:object a=1 end 1:object ");
  EventLog trailing("");
  EXPECT_ERROR(ParseStreamItems("{} x", trailing), ParseStream("{} x").error().message());
}

TEST(JsonTest, InvalidUtf8InStringsIsRepaired) {
  // The literal is split after \xff because the hex escape would otherwise take in the following
  // b. The bad byte becomes U+FFFD, the bytes EF BF BD.
  auto v = Parse("\"a\xff" "b\"");
  ASSERT_OK(v);
  EXPECT_EQ(v->text, "a\xef\xbf\xbd" "b");
}

struct Target {
  std::string id;
  // Starts at 7 and not 0, so a null that reset the field would be noticed.
  std::int64_t n = 7;
  bool flag = false;
  std::vector<std::string> list;
};

// Parses doc and writes the bound keys into t; fields whose keys do not occur keep their earlier
// values. The list field is bound under a name with an underscore to test how such keys match.
Status decodeTarget(std::string_view doc, Target* t) {
  auto v = Parse(doc);
  if (!v) return tl::unexpected(v.error());
  return ObjectFields()
      .Bind("id", &t->id)
      .Bind("n", &t->n)
      .Bind("flag", &t->flag)
      .Bind("source_aliases", &t->list)
      .DecodeObject(*v);
}

// Keys match without regard to case but not to underscores, and unbound keys such as "other" are
// passed over without an error.
TEST(JsonTest, ObjectFieldsFollowUserJsonRules) {
  Target t;
  ASSERT_OK(decodeTarget(
      R"({"ID":"a","id":"b","n":null,"Flag":true,"SOURCE_ALIASES":["x"],"sourceAliases":["y"],"other":{"deep":[1]}})",
      &t));
  EXPECT_EQ(t.id, "b");  // repeated key (in any case) the later wins
  EXPECT_EQ(t.n, 7);     // null leaves the default
  EXPECT_TRUE(t.flag);
  EXPECT_EQ(t.list, std::vector<std::string>{"x"});  // camelCase does not match snake_case
  Target u;
  // The lowest 64-bit value has no positive counterpart, so reading the digits as a positive
  // number and negating it would not fit.
  ASSERT_OK(decodeTarget(R"({"n":-9223372036854775808})", &u));
  EXPECT_EQ(u.n, INT64_MIN);
}

// A number must be written as a plain integer: 1e3 is refused although its value is whole.
// 9223372036854775808 is one above the largest allowed value. Messages lead with the path to the
// fault, down to the index in a list, and have no prefix when the root itself is wrong.
TEST(JsonTest, ObjectFieldsRefuseWrongTypesAndNonIntegers) {
  const struct {
    const char* doc;
    const char* message;
  } cases[] = {
      {R"({"id":1})", "id: cannot decode number into a string"},
      {R"({"n":1.5})", "n: cannot decode number 1.5 into an integer"},
      {R"({"n":1e3})", "n: cannot decode number 1e3 into an integer"},
      {R"({"n":9223372036854775808})", "n: number 9223372036854775808 is out of the signed 64-bit range"},
      {R"({"flag":"yes"})", "flag: cannot decode string into a boolean"},
      {R"({"source_aliases":["a",2]})", "source_aliases: [1]: cannot decode number into a string"},
      {R"([1])", "cannot decode array into an object"},
  };
  for (const auto& c : cases) {
    Target t;
    EXPECT_ERROR(decodeTarget(c.doc, &t), c.message);
  }
}

TEST(JsonTest, DecodeWatchReportsKnownAndIgnoredKeysAtTheirPlaces) {
  const std::string doc = R"({"a": {"x": 1, "Y": 2, "zz": 3}, "b": [{"q": 1}]})";
  auto v = Parse(doc);
  ASSERT_TRUE(v);
  std::int64_t x = 0, y = 0;
  // It is not passed to the decoder, so it has to exist before decoding begins.
  DecodeWatch watch;
  ASSERT_TRUE(ObjectFields()
                  .Add("a", [&](const Value& a) {
                    return ObjectFields().Bind("x", &x).Bind("y", &y).DecodeObject(a);
                  })
                  .DecodeObject(*v));
  // The outer object comes first and the one under "a" second. The object inside "b" is missing
  // because no field was bound for that key. Known keys carry the bound name, so "Y" is listed as
  // "y".
  ASSERT_EQ(watch.objects().size(), 2u);
  EXPECT_EQ(watch.objects()[0].known, std::vector<std::string>{"a"});
  EXPECT_EQ(watch.objects()[0].unknown, std::vector<std::string>{"b"});
  EXPECT_EQ(watch.objects()[1].known, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(watch.objects()[1].unknown, std::vector<std::string>{"zz"});
  std::vector<std::string> places;
  // Values are matched by address, so the tree must stay where it is between decoding and this
  // lookup.
  for (const auto& [value, place] : Places(*v)) {
    if (value == watch.objects()[1].object) places.push_back(place);
    if (value == &v->members[1].value.items[0]) places.push_back(place);
  }
  EXPECT_EQ(places, (std::vector<std::string>{"a", "b[0]"}));
}

TEST(JsonTest, WritingIsCompactHtmlSafeAndRepairsUtf8) {
  std::string out;
  AppendString(out, std::string("<a href=\"x\">&</a>\n\r\t\x01\x7f\xff\xe2\x80\xa8\xe2\x80\xa9\\\xc3\xa9"));
  EXPECT_EQ(out,
            R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e\n\r\t\u0001)"
            "\x7f"
            R"(\ufffd\u2028\u2029\\)"
            "\xc3\xa9\"");
  Value obj = Object({{"a", String("x")}, {"b", Array({Integer(1), Bool(false), Null()})}});
  EXPECT_EQ(Write(obj), R"({"a":"x","b":[1,false,null]})");
}

// Empty containers stay on one line as [] and {}, with no line break between the brackets.
TEST(JsonTest, IndentedFormUsesTwoBlanks) {
  Value obj = Object({{"name", String("omega")}, {"cols", Array({String("a")})},
                      {"empty", Array()}, {"o", Object()}});
  EXPECT_EQ(WriteIndented(obj),
            "{\n  \"name\": \"omega\",\n  \"cols\": [\n    \"a\"\n  ],\n  \"empty\": [],\n  \"o\": {}\n}");
}

}  // namespace
}  // namespace corvane::util::json
