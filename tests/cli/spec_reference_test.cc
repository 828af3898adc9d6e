// Keeps docs/spec-reference.md and docs/spec.schema.json true to the code: every key the spec
// loader and the operations decode, every operation, filter operator and format must be in both.
// The loader's keys are taken from the loader itself: a document holding every key of the schema
// is decoded under a DecodeWatch, which reports the keys each decoder knows, so a key added to
// the loader but not to the schema (or the reference) fails here, naming what is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "cli/main.h"
#include "cli/schema_cmd.h"
#include "format/format.h"
#include "model/predicate.h"
#include "model/spec.h"
#include "testing/files.h"
#include "transform/op.h"
#include "transform/ops.h"
#include "util/json.h"

namespace corvane {
namespace {

using util::json::Kind;
using util::json::Value;

// The documents are found relative to the test data directory, two levels above it.
const std::string kDocs = std::string(CORVANE_TEST_DATA) + "/../../docs/";

class SpecReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reference_ = testfiles::readAll(kDocs + "spec-reference.md");
    auto schema = util::json::Parse(testfiles::readAll(kDocs + "spec.schema.json"));
    ASSERT_TRUE(schema) << schema.error().message();
    schema_ = std::move(*schema);
  }

  const Value* member(const Value& v, std::string_view key) const {
    for (const auto& m : v.members) {
      if (m.key == key) return &m.value;
    }
    return nullptr;
  }

  // A missing definition is recorded as a failure but does not end the test. The static empty
  // value keeps the returned reference valid, so callers can go on and find no members in it.
  const Value& def(std::string_view name) const {
    const Value* found = member(*member(schema_, "$defs"), name);
    if (found == nullptr) ADD_FAILURE() << "docs/spec.schema.json has no $defs/" << name;
    static const Value empty;
    return found != nullptr ? *found : empty;
  }

  // The nodes `node` stands for: itself, what its $ref names, and its anyOf/oneOf alternatives.
  std::vector<const Value*> alternatives(const Value& node) const {
    // The node comes first and what it refers to after it, so callers that take the first match
    // prefer a key beside $ref to the same key in the definition. Properties and items are not
    // followed, which lets a definition contain itself through them without endless recursion.
    std::vector<const Value*> out{&node};
    if (const Value* ref = member(node, "$ref")) {
      const std::string prefix = "#/$defs/";
      // Cuts the prefix by length, so "#/$defs/mapping" leaves "mapping"; references must have
      // this form.
      auto more = alternatives(def(ref->text.substr(prefix.size())));
      out.insert(out.end(), more.begin(), more.end());
    }
    for (const char* key : {"anyOf", "oneOf"}) {
      if (const Value* list = member(node, key)) {
        for (const Value& alt : list->items) {
          auto more = alternatives(alt);
          out.insert(out.end(), more.begin(), more.end());
        }
      }
    }
    return out;
  }

  // The union over all alternatives: a key counts as known if any one branch of a choice has it.
  std::set<std::string> propertiesOf(const Value& node) const {
    std::set<std::string> keys;
    for (const Value* alt : alternatives(node)) {
      if (const Value* props = member(*alt, "properties")) {
        for (const auto& m : props->members) keys.insert(m.key);
      }
    }
    return keys;
  }

  std::string titleOf(const Value& node) const {
    for (const Value* alt : alternatives(node)) {
      if (const Value* title = member(*alt, "title")) return title->text;
    }
    return "";
  }

  // The schema node at `path`: keys and "[]" for list items.
  const Value* at(const std::vector<std::string>& path) const {
    // For {"outputs", "[]", "target"} this goes to the outputs property, then its items node, then
    // that node's target property. At each step the first alternative that offers the next node
    // wins, and nullptr comes back when none does.
    const Value* node = &schema_;
    for (const std::string& step : path) {
      const Value* next = nullptr;
      for (const Value* alt : alternatives(*node)) {
        if (step == "[]") {
          next = member(*alt, "items");
        } else if (const Value* props = member(*alt, "properties")) {
          next = member(*props, step);
        }
        if (next != nullptr) break;
      }
      if (next == nullptr) return nullptr;
      node = next;
    }
    return node;
  }

  // A document with every property of the schema, alternative `pass` of each choice.
  Value sample(const Value& node, int pass, int depth) const {
    // Ends the descent for definitions that contain themselves. The root has depth 0, so nodes
    // down to depth 6 are built and anything deeper becomes null.
    if (depth > 6) return util::json::Null();
    std::vector<const Value*> choices;
    for (const Value* alt : alternatives(node)) {
      // A node that holds a choice is not itself a candidate, since its branches follow in the
      // same list. Null branches are dropped because they would hide the keys of the real one, and
      // a bare $ref is dropped because its target is listed as well.
      if (member(*alt, "anyOf") != nullptr || member(*alt, "oneOf") != nullptr) continue;
      const Value* type = member(*alt, "type");
      if (type != nullptr && type->kind == Kind::kString && type->text == "null") continue;
      if (member(*alt, "$ref") != nullptr && member(*alt, "properties") == nullptr) continue;
      choices.push_back(alt);
    }
    if (choices.empty()) return util::json::Object();
    // Wraps around, so with two choices passes 0, 1 and 2 take the first, the second and the first
    // again.
    const Value& chosen = *choices[static_cast<std::size_t>(pass) % choices.size()];
    const std::set<std::string> keys = propertiesOf(chosen);
    if (!keys.empty()) {
      std::vector<util::json::Member> members;
      for (const std::string& key : keys) {
        if (key == "$schema") continue;
        // The first alternative that defines the key supplies its value, and the break below keeps
        // the key from being added twice.
        for (const Value* alt : alternatives(chosen)) {
          const Value* props = member(*alt, "properties");
          const Value* prop = props != nullptr ? member(*props, key) : nullptr;
          if (prop == nullptr) continue;
          // A sibling of $ref that only narrows a key (an enum of formats) has no type; the
          // referenced definition's own property gives the sample.
          if (member(*prop, "enum") != nullptr) {
            // An enum's first entry is used because a made-up string would not be among the
            // permitted values.
            members.push_back({key, util::json::String(member(*prop, "enum")->items[0].text)});
          } else {
            members.push_back({key, sample(*prop, pass, depth + 1)});
          }
          break;
        }
      }
      return util::json::Object(std::move(members));
    }
    const Value* type = member(chosen, "type");
    std::string kind = type == nullptr ? "object" : type->text;
    // A type may be a list such as ["string", "null"]; its first entry decides the sample.
    if (type != nullptr && type->kind == Kind::kArray) kind = type->items[0].text;
    if (kind == "string") return util::json::String("x");
    if (kind == "integer") return util::json::Integer(1);
    if (kind == "boolean") return util::json::Bool(true);
    if (kind == "array") {
      const Value* items = member(chosen, "items");
      // One item is enough to make the loader decode an element. Without an items node the array
      // holds a plain string.
      return util::json::Array({items != nullptr ? sample(*items, pass, depth + 1)
                                                 : util::json::String("x")});
    }
    return util::json::Object();
  }

  // The part of the reference under the heading (of level 2 or 3) that begins with `title`.
  std::string section(const std::string& title) const {
    // The line feed in the search makes the title match the whole heading line, so "Filter" does
    // not find a longer heading. Level 2 is tried before level 3.
    std::size_t start = reference_.find("\n## " + title + "\n");
    if (start == std::string::npos) start = reference_.find("\n### " + title + "\n");
    if (start == std::string::npos) return "";
    // The search starts one past the line feed that opens this heading, or it would find the
    // heading itself. A heading of any level ends the part, so a level 2 part stops at its first
    // subsection.
    const std::size_t end = reference_.find("\n#", start + 1);
    return reference_.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }

  // Looks for the name in backquotes as a complete table cell, so a mention in prose or inside a
  // longer name does not count. The checks do not stop the test, so one run names all missing
  // rows.
  void expectRow(const std::string& title, const std::string& name, const std::string& what) {
    const std::string text = section(title);
    EXPECT_FALSE(text.empty()) << "docs/spec-reference.md has no section \"" << title << "\"";
    EXPECT_NE(text.find("| `" + name + "` |"), std::string::npos)
        << what << " `" << name << "` is missing from the table under \"" << title
        << "\" in docs/spec-reference.md";
  }

  std::set<std::string> enumOf(const std::vector<std::string>& path) const {
    std::set<std::string> out;
    const Value* node = at(path);
    // An unknown path gives an empty set, which then fails the caller's comparison with the names
    // from the code.
    if (node == nullptr) return out;
    for (const Value* alt : alternatives(*node)) {
      if (const Value* values = member(*alt, "enum")) {
        for (const Value& v : values->items) {
          // Null can stand in an enum to permit an absent value; it is not a name and is left out.
          if (!v.IsNull()) out.insert(v.text);
        }
      }
    }
    return out;
  }

  std::string reference_;
  Value schema_;
};

std::vector<std::string> splitPath(const std::string& place) {
  // "outputs[0].target" -> {"outputs", "[]", "target"}
  std::vector<std::string> out;
  std::string piece;
  for (std::size_t i = 0; i < place.size(); ++i) {
    const char c = place[i];
    if (c != '.' && c != '[') {
      piece += c;
      continue;
    }
    // In "outputs[0].target" the '[' stores "outputs" and then "[]". The '.' after the bracket
    // finds an empty piece, which must not be stored.
    if (!piece.empty()) out.push_back(piece);
    piece.clear();
    if (c == '[') {
      out.push_back("[]");
      // Jumps to the closing bracket, and the loop's own increment steps past it, so the index is
      // dropped and outputs[0] and outputs[1] share one path.
      i = place.find(']', i);
    }
  }
  if (!piece.empty()) out.push_back(piece);
  return out;
}

TEST_F(SpecReferenceTest, EveryKeyTheLoaderKnowsIsInTheSchemaAndTheReference) {
  // place (indexes dropped) -> keys the loader binds there
  std::map<std::vector<std::string>, std::set<std::string>> known;
  // Three passes reach every branch of a choice with up to three candidates; a choice with more
  // needs more passes.
  for (int pass = 0; pass < 3; ++pass) {
    const Value doc = sample(schema_, pass, 0);
    const std::string text = util::json::Write(doc);
    // The sample is written and parsed again so that the loader decodes a document that came from
    // text. The watch identifies objects by address, so DecodeSpec and Places below must both be
    // given this same parsed value.
    auto parsed = util::json::Parse(text);
    ASSERT_TRUE(parsed);
    // Must be alive before DecodeSpec runs, as it gathers the keys while decoding takes place.
    util::json::DecodeWatch watch;
    auto spec = model::DecodeSpec(*parsed, text);
    ASSERT_TRUE(spec) << spec.error().message() << "\n" << text;
    std::map<const Value*, std::string> places;
    for (auto& [v, place] : util::json::Places(*parsed)) places.emplace(v, place);
    for (const auto& seen : watch.objects()) {
      auto it = places.find(seen.object);
      ASSERT_NE(it, places.end());
      // Merges the keys over the passes, since different branches of a choice can bring different
      // keys to the same path.
      known[splitPath(it->second)].insert(seen.known.begin(), seen.known.end());
    }
  }
  // Guards against an empty pass: with nothing recorded, the loop below would check nothing and
  // succeed.
  ASSERT_GT(known.size(), 10u);
  for (const auto& [path, keys] : known) {
    std::string place;
    // Puts a dot before a name but not before "[]" or the first piece, giving for example
    // "outputs[].target" in the messages.
    for (const std::string& p : path) place += (p == "[]" || place.empty() ? "" : ".") + p;
    if (place.empty()) place = "(top level)";
    const Value* node = at(path);
    ASSERT_NE(node, nullptr) << "no schema for " << place;
    std::set<std::string> in_schema = propertiesOf(*node);
    // $schema is left out of the samples, so it would otherwise be reported below as a key the
    // loader does not decode.
    in_schema.erase("$schema");
    for (const std::string& key : keys) {
      EXPECT_EQ(in_schema.count(key), 1u)
          << "key `" << key << "` at " << place
          << " is decoded by the loader but missing from docs/spec.schema.json";
      expectRow(titleOf(*node), key, "key");
    }
    // The opposite direction: a key that was dropped from the loader but is still in the schema
    // fails here.
    for (const std::string& key : in_schema) {
      EXPECT_EQ(keys.count(key), 1u) << "docs/spec.schema.json lists `" << key << "` at " << place
                                     << ", which the loader does not decode";
    }
  }
}

TEST_F(SpecReferenceTest, EveryOperationAndItsSettingsAreInTheSchemaAndTheReference) {
  const transform::Registry ops = transform::DefaultRegistry();
  const std::vector<std::string> names = ops.Names();
  // Compared as sets, so an operation absent from either side fails and the order in the schema is
  // free.
  EXPECT_EQ(enumOf({"mappings", "[]", "op"}), std::set<std::string>(names.begin(), names.end()))
      << "the op enum of $defs/mapping in docs/spec.schema.json";
  for (const std::string& name : names) {
    EXPECT_NE(reference_.find("\n### `" + name + "`"), std::string::npos)
        << "operation `" << name << "` has no \"### `" << name
        << "`\" section in docs/spec-reference.md";
    model::Mapping m;
    m.op = name;
    // Empty settings are enough, and the result of Bind is ignored: what counts is which keys the
    // decoder asks for, not whether the mapping is valid.
    m.config = "{}";
    std::set<std::string> keys;
    {
      util::json::DecodeWatch watch;
      (void)(*ops.Get(name))->Bind(m);
      // The start of a sequence is read by a separate function, so it has to run under the same
      // watch for its keys to be included.
      if (name == "sequence") (void)transform::SequenceStart(m);
      for (const auto& seen : watch.objects()) keys.insert(seen.known.begin(), seen.known.end());
    }
    // An operation that decodes no settings needs no config definition and no table.
    if (keys.empty()) continue;
    const Value* config = member(*member(schema_, "$defs"), "config_" + name);
    ASSERT_NE(config, nullptr) << "docs/spec.schema.json has no $defs/config_" << name
                               << " for the settings of `" << name << "`";
    const std::set<std::string> in_schema = propertiesOf(*config);
    EXPECT_EQ(keys, in_schema) << "settings of `" << name << "` in $defs/config_" << name;
    for (const std::string& key : keys) {
      expectRow("`" + name + "`", key, "setting of " + name);
    }
  }
}

TEST_F(SpecReferenceTest, EveryFormatAndFilterOperatorIsInTheSchemaAndTheReference) {
  const format::Registry formats = format::DefaultRegistry();
  const auto readers = formats.ReaderNames();
  const auto writers = formats.WriterNames();
  EXPECT_EQ(enumOf({"source", "format"}), std::set<std::string>(readers.begin(), readers.end()))
      << "the format enum of source in docs/spec.schema.json";
  EXPECT_EQ(enumOf({"outputs", "[]", "target", "format"}),
            std::set<std::string>(writers.begin(), writers.end()))
      << "the format enum of an output's target in docs/spec.schema.json";
  // Readers and writers share the table under "Formats", so a format that does both is looked up
  // twice in the same row.
  for (const auto* names : {&readers, &writers}) {
    for (const std::string& name : *names) expectRow("Formats", name, "format");
  }

  const auto& ops = model::PredicateOps();
  EXPECT_EQ(enumOf({"outputs", "[]", "filter", "op"}), std::set<std::string>(ops.begin(), ops.end()))
      << "the op enum of $defs/predicate in docs/spec.schema.json";
  for (const std::string& op : ops) {
    expectRow("Filter", op, "filter operator");
    model::Predicate p;
    p.field = "f";
    p.op = op;
    // Both the single value and the list are filled in, so operators that use either one can be
    // compiled by the same loop.
    p.value = "x";
    p.values = {"x"};
    EXPECT_TRUE(p.Compile()) << "model::PredicateOps lists `" << op << "`, which Compile refuses";
  }
}

TEST_F(SpecReferenceTest, SchemaCommandPrintsTheSchemaFile) {
  std::ostringstream out, err;
  ASSERT_TRUE(cli::Main({"schema"}, out, err));
  // Compared byte for byte, so a change to the schema file must also reach what the command
  // prints.
  EXPECT_EQ(out.str(), testfiles::readAll(kDocs + "spec.schema.json"));
  EXPECT_EQ(err.str(), "");
  EXPECT_FALSE(cli::Main({"schema", "extra"}, out, err));
}

}  // namespace
}  // namespace corvane
