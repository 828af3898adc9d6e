// JSON in and out.
//
// Reading builds a small ordered tree: object members stay in document order with repeated keys
// kept, numbers keep the text they were written with, and every value knows its byte span so the
// verbatim text of a value is a slice of the input. Strings are decoded with invalid UTF-8
// repaired to U+FFFD. Parsing is iterative with a depth cap, so hostile nesting cannot overflow
// the stack.
//
// User-written JSON (the spec, an operation's config, layout templates) is decoded through
// ObjectFields with one set of rules: a key binds to the field of exactly that name, failing that
// to one whose name matches without regard to letter case; unknown keys are ignored; members are
// decoded in document order so a repeated key's later value wins; null leaves the field as it
// was; integers are whole numbers within signed 64-bit; a value of the wrong JSON type is an
// error.
//
// Writing is compact and HTML-safe (\u003c \u003e \u0026 \u2028 \u2029), with \n \r \t, other
// control characters as \u00XX and each invalid UTF-8 byte as \ufffd; an indented form uses two
// blanks per level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.h"

namespace corvane::util::json {

enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

struct Member;

struct Value {
  Kind kind = Kind::kNull;
  bool boolean = false;         // kBool
  std::string text;             // kString: the decoded text; kNumber: the number as written
  std::vector<Value> items;     // kArray
  std::vector<Member> members;  // kObject, document order, repeated keys kept
  std::size_t begin = 0;        // byte span of the value in the parsed document
  std::size_t end = 0;

  bool IsNull() const { return kind == Kind::kNull; }
  // The value exactly as written in `doc`, the document it was parsed from.
  std::string_view Raw(std::string_view doc) const { return doc.substr(begin, end - begin); }
};

struct Member {
  std::string key;
  Value value;
};

// The name of a kind as messages use it: "null", "bool", "number", "string", "array", "object".
std::string_view KindName(Kind kind);

// Parses exactly one JSON document; nothing but white space may follow it.
// Errors begin with "json: " and give the byte offset.
Result<Value> Parse(std::string_view doc);

// Parses a stream of documents separated by optional white space (an object stream).
// An input of white space only gives an empty list.
Result<std::vector<Value>> ParseStream(std::string_view doc);

// --- reading element by element ---

// Is handed the elements of a document one at a time, as they are read, instead of a tree of
// them: so a document of many or wide elements costs no more memory than one member's value.
// Each element is told as Begin, then, when it is an object, its members in document order
// (repeated keys kept), then End.
class ElementVisitor {
 public:
  virtual ~ElementVisitor() = default;
  // Element `index` (counting from 0) begins; it is of `kind`.
  virtual void Begin(std::size_t index, Kind kind) = 0;
  // A member of the element. A value that is an array or object comes with its kind and byte
  // span only, without items or members; scalars are as in a tree. The value lasts for the call.
  virtual void Member(std::string key, const Value& value) = 0;
  virtual void End() = 0;
  // Elements from `index` on are read again (from a copy of the document whose numbers are too
  // large for the parser): what was handed over of them before is void.
  virtual void Restart(std::size_t index) = 0;
};

// Parses `doc` as Parse does; when its root is an array, its items go to `visitor` and the
// result is the array without them (any other root comes back whole, as Parse gives it).
// Fails as Parse does; elements read before the fault have been handed over.
Result<Value> ParseArrayItems(std::string_view doc, ElementVisitor& visitor);

// Parses a stream as ParseStream does, its documents going to `visitor` as the elements.
Status ParseStreamItems(std::string_view doc, ElementVisitor& visitor);

// --- decoding user-written JSON ---

// Typed decoders. Each fails when `v` has another JSON type (null is never passed to them by
// ObjectFields; given null directly they leave `out` unchanged and succeed).
Status Decode(const Value& v, std::string* out);
Status Decode(const Value& v, std::int64_t* out);  // whole number within signed 64-bit
Status Decode(const Value& v, bool* out);
Status Decode(const Value& v, std::vector<std::string>* out);  // null elements become ""
// An object of strings, in document order; a repeated key keeps its first place, later value.
Status Decode(const Value& v, std::vector<std::pair<std::string, std::string>>* out);

// Decodes an array, each non-null element through `decode_item` into a fresh T.
template <class T>
Status DecodeList(const Value& v, std::vector<T>* out,
                  const std::function<Status(const Value&, T*)>& decode_item);

// Binds the keys of one object to fields.
class ObjectFields {
 public:
  using DecodeFn = std::function<Status(const Value&)>;

  // Registers the field named `key` (its exact spelling, e.g. "source_aliases").
  ObjectFields& Add(std::string key, DecodeFn decode);
  // Shorthand for the typed decoders above.
  template <class T>
  ObjectFields& Bind(std::string key, T* field) {
    return Add(std::move(key), [field](const Value& v) { return Decode(v, field); });
  }

  // Decodes the members of `object` in document order under the rules above. Fails when `object`
  // is not an object (null succeeds and leaves every field as it was).
  Status DecodeObject(const Value& object) const;

 private:
  std::vector<std::pair<std::string, DecodeFn>> fields_;
};

// While it lives, reports every object that ObjectFields::DecodeObject decodes on this thread,
// with the keys its fields bind and the keys of the object that bind to none. Lets a caller list
// the keys a decoder knows, and the keys a user wrote that it ignored, without a second copy of
// the decoder. Scopes nest: the innermost one is told. Not shared between threads.
class DecodeWatch {
 public:
  struct Object {
    const Value* object;  // identity only: the value may be gone by the time it is read
    std::vector<std::string> known;
    std::vector<std::string> unknown;  // in document order
  };

  DecodeWatch();
  ~DecodeWatch();
  DecodeWatch(const DecodeWatch&) = delete;
  DecodeWatch& operator=(const DecodeWatch&) = delete;

  const std::vector<Object>& objects() const { return objects_; }

 private:
  friend class ObjectFields;
  std::vector<Object> objects_;
  DecodeWatch* outer_;
};

// Where each object and array of `root` stands, as a path of keys and indexes such as
// "outputs[0].target"; `root` itself is "". Keys are written as they are. The pointers are into
// `root` and last as long as it does.
std::vector<std::pair<const Value*, std::string>> Places(const Value& root);

// --- writing ---

// Appends `s` as a JSON string literal under the escaping rules above.
void AppendString(std::string& out, std::string_view s);

// `v` as compact JSON. Numbers are written as their text.
std::string Write(const Value& v);
// `v` indented by two blanks per level, members and items one per line; empty arrays and
// objects stay "[]" and "{}". No trailing line feed.
std::string WriteIndented(const Value& v);

// Builders for writing.
Value String(std::string s);
Value Number(std::string text);
Value Integer(std::int64_t n);
Value Bool(bool b);
Value Null();
Value Array(std::vector<Value> items = {});
Value Object(std::vector<Member> members = {});

template <class T>
Status DecodeList(const Value& v, std::vector<T>* out,
                  const std::function<Status(const Value&, T*)>& decode_item) {
  if (v.kind == Kind::kNull) return Ok();
  if (v.kind != Kind::kArray) {
    return Failf("json: cannot decode {} into a list", KindName(v.kind));
  }
  std::vector<T> items;
  items.reserve(v.items.size());
  for (const Value& item : v.items) {
    T decoded{};
    if (!item.IsNull()) {
      if (auto st = decode_item(item, &decoded); !st) return st;
    }
    items.push_back(std::move(decoded));
  }
  *out = std::move(items);
  return Ok();
}

}  // namespace corvane::util::json
