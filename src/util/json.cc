// JSON reading through RapidJSON's iterative SAX parser into our ordered tree, and JSON writing.
//
// Spans: RapidJSON reports a value after consuming it, so each value's end is the stream position
// at its callback, and its beginning is found by skipping white space and separators from the end
// of the previous event. Numbers arrive as their text (kParseNumbersAsStringsFlag). Encoding
// validation is off; strings are repaired to valid UTF-8 here, one U+FFFD per invalid byte.
// Read element by element, the builder hands each member of an element to the visitor as it
// closes and keeps nothing below an element: a nested value's container keeps only its span.
// Tested by tests/util/json_test.cc.
#include "util/json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "util/text.h"
#include "util/text_hash.h"

namespace corvane::util::json {

namespace {

constexpr int kMaxDepth = 1000;

// Where a builder hands over elements instead of keeping them: the values at `depth` (the root
// is at 0; at 1 only when the root is an array), numbered from `first`.
struct Handover {
  ElementVisitor* visitor = nullptr;
  std::size_t depth = 0;
  std::size_t first = 0;
};

class TreeBuilder {
 public:
  TreeBuilder(std::string_view doc, const rapidjson::MemoryStream& stream, std::size_t base,
              Handover handover)
      : doc_(doc),
        stream_(stream),
        base_(base),
        last_(base),
        handover_(handover),
        next_index_(handover.first) {}

  bool Null() { return scalar(Value{}); }
  bool Bool(bool b) {
    Value v;
    v.kind = Kind::kBool;
    v.boolean = b;
    return scalar(std::move(v));
  }
  bool Int(int) { return false; }  // numbers always arrive as text
  bool Uint(unsigned) { return false; }
  bool Int64(int64_t) { return false; }
  bool Uint64(uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
    Value v;
    v.kind = Kind::kNumber;
    v.text.assign(str, length);
    return scalar(std::move(v));
  }
  bool String(const char* str, rapidjson::SizeType length, bool) {
    Value v;
    if (shownAsString()) {
      // A number that the parser was shown as a string of its length (numbersAsStrings): its
      // text is the document's.
      v.kind = Kind::kNumber;
      v.text.assign(doc_.substr(pos() - (length + 2), length + 2));
      return scalar(std::move(v));
    }
    v.kind = Kind::kString;
    v.text = RepairUtf8(std::string_view(str, length));
    return scalar(std::move(v));
  }
  bool StartObject() { return open(Kind::kObject); }
  bool Key(const char* str, rapidjson::SizeType length, bool) {
    if (shownAsString()) {
      number_key_ = pos() - (length + 2);  // no key in the document, a number
      return false;
    }
    key_ = RepairUtf8(std::string_view(str, length));
    last_ = pos();
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(Kind::kArray); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  bool too_deep() const { return too_deep_; }
  // Where a number stands in place of a member's name, or npos.
  std::size_t number_key() const { return number_key_; }
  Value take() { return std::move(root_); }

 private:
  std::size_t pos() const { return base_ + stream_.Tell(); }

  // Whether the string just parsed is a number in the document: a string ends in a quote.
  bool shownAsString() const {
    const std::size_t end = pos();
    return end > 0 && end <= doc_.size() && doc_[end - 1] != '"';
  }

  // The position after the closing bracket, whether or not the parser has consumed it yet. The
  // iterative parser reports the end of a container before it takes the bracket, so the stream
  // normally stands on it; the bracket just before it may close an inner container ("}}").
  std::size_t closingEnd(char bracket) const {
    std::size_t p = pos();
    if (p < doc_.size() && doc_[p] == bracket) return p + 1;
    if (p > 0 && doc_[p - 1] == bracket) return p;
    while (p < doc_.size() && doc_[p] != bracket) ++p;
    return p + 1;
  }

  std::size_t valueBegin() const {
    std::size_t p = last_;
    while (p < doc_.size()) {
      const char c = doc_[p];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ',' && c != ':') break;
      ++p;
    }
    return p;
  }

  // Whether the value about to be attached is an element or lies within one.
  bool handingOver() const {
    return handover_.visitor != nullptr && stack_.size() >= handover_.depth &&
           (handover_.depth == 0 || stack_.front().kind == Kind::kArray);
  }

  // Hands over a value that is an element or lies within one: an element ends; a member of
  // one goes to the visitor; what lies deeper is dropped, its container keeping its span.
  void handOver(Value v) {
    const std::size_t depth = stack_.size();
    if (depth == handover_.depth) {
      if (v.kind != Kind::kArray && v.kind != Kind::kObject) {
        handover_.visitor->Begin(next_index_++, v.kind);
      }
      handover_.visitor->End();
    } else if (depth == handover_.depth + 1 && stack_.back().kind == Kind::kObject) {
      handover_.visitor->Member(std::move(key_), v);
    }
    key_.clear();
  }

  void attach(Value v) {
    if (handingOver()) {
      handOver(std::move(v));
      return;
    }
    if (stack_.empty()) {
      root_ = std::move(v);
      return;
    }
    Value& parent = stack_.back();
    if (parent.kind == Kind::kArray) {
      parent.items.push_back(std::move(v));
    } else {
      parent.members.push_back(Member{std::move(key_), std::move(v)});
      key_.clear();
    }
  }

  bool scalar(Value v) {
    v.begin = valueBegin();
    v.end = pos();
    last_ = v.end;
    attach(std::move(v));
    return true;
  }

  bool open(Kind kind) {
    if (stack_.size() >= kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    if (handingOver() && stack_.size() == handover_.depth) {
      handover_.visitor->Begin(next_index_++, kind);
    }
    Value v;
    v.kind = kind;
    v.begin = valueBegin();
    last_ = pos();
    // The key of an object member is attached when the member's value closes.
    keys_.push_back(std::move(key_));
    key_.clear();
    stack_.push_back(std::move(v));
    return true;
  }

  bool close() {
    Value v = std::move(stack_.back());
    stack_.pop_back();
    v.end = closingEnd(v.kind == Kind::kObject ? '}' : ']');
    last_ = v.end;
    key_ = std::move(keys_.back());
    keys_.pop_back();
    attach(std::move(v));
    return true;
  }

  std::string_view doc_;
  const rapidjson::MemoryStream& stream_;
  std::size_t base_;
  std::size_t last_ = 0;
  std::string key_;
  std::vector<std::string> keys_;
  std::vector<Value> stack_;
  Value root_;
  Handover handover_;
  std::size_t next_index_;
  bool too_deep_ = false;
  std::size_t number_key_ = std::string_view::npos;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipSpace(std::string_view doc, std::size_t p) {
  while (p < doc.size() && isSpace(doc[p])) ++p;
  return p;
}

// The length of the JSON number at doc[p], or 0 when none starts there.
std::size_t numberLength(std::string_view doc, std::size_t p) {
  const std::size_t start = p;
  auto digits = [&] {
    const std::size_t from = p;
    while (p < doc.size() && doc[p] >= '0' && doc[p] <= '9') ++p;
    return p > from;
  };
  if (p < doc.size() && doc[p] == '-') ++p;
  if (p < doc.size() && doc[p] == '0') {
    ++p;
  } else if (!digits()) {
    return 0;
  }
  if (p + 1 < doc.size() && doc[p] == '.' && doc[p + 1] >= '0' && doc[p + 1] <= '9') {
    ++p;
    digits();
  }
  if (p < doc.size() && (doc[p] == 'e' || doc[p] == 'E')) {
    std::size_t q = p + 1;
    if (q < doc.size() && (doc[q] == '+' || doc[q] == '-')) ++q;
    if (q < doc.size() && doc[q] >= '0' && doc[q] <= '9') {
      p = q;
      digits();
    }
  }
  return p - start;
}

// `doc` with every number of two or more characters turned into a string of its length, the
// rest byte for byte: the parser accepts no number beyond about 1e308, even when it hands
// numbers on as text, and the builder takes a number's text from the original by its span.
std::string numbersAsStrings(std::string_view doc) {
  std::string out(doc);
  for (std::size_t p = 0; p < out.size();) {
    const char c = out[p];
    if (c == '"') {
      for (++p; p < out.size() && out[p] != '"'; ++p) {
        if (out[p] == '\\') ++p;
      }
      ++p;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t n = std::max<std::size_t>(numberLength(out, p), 1);
      if (n >= 2) {
        out[p] = '"';
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(p + 1),
                  out.begin() + static_cast<std::ptrdiff_t>(p + n - 1), '0');
        out[p + n - 1] = '"';
      }
      p += n;
    } else {
      ++p;
    }
  }
  return out;
}

// Parses one document of `doc` starting at `start`, reading it from `parsed` (the document
// itself or numbersAsStrings of it); on success `*next` is the position after it.
Result<Value> parseOne(std::string_view doc, std::string_view parsed, std::size_t start,
                       std::size_t* next, bool* number_too_big, Handover handover = {}) {
  std::string_view rest = parsed.substr(start);
  rapidjson::MemoryStream stream(rest.data(), rest.size());
  TreeBuilder builder(doc, stream, start, handover);
  rapidjson::Reader reader;
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag |
                              rapidjson::kParseNumbersAsStringsFlag |
                              rapidjson::kParseStopWhenDoneFlag;
  rapidjson::ParseResult ok = reader.Parse<kFlags>(stream, builder);
  *number_too_big = ok.Code() == rapidjson::kParseErrorNumberTooBig;
  if (!ok) {
    if (builder.number_key() != std::string_view::npos) {
      return Failf("json: {} at offset {}",
                   rapidjson::GetParseError_En(rapidjson::kParseErrorObjectMissName),
                   builder.number_key());
    }
    if (builder.too_deep()) {
      return Failf("json: nesting deeper than {} levels at offset {}", kMaxDepth,
                   start + ok.Offset());
    }
    return Failf("json: {} at offset {}", rapidjson::GetParseError_En(ok.Code()),
                 start + ok.Offset());
  }
  *next = start + stream.Tell();
  return builder.take();
}

}  // namespace

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull: return "null";
    case Kind::kBool: return "bool";
    case Kind::kNumber: return "number";
    case Kind::kString: return "string";
    case Kind::kArray: return "array";
    case Kind::kObject: return "object";
  }
  return "value";
}

namespace {

Result<Value> parseDocument(std::string_view doc, Handover handover) {
  std::size_t next = 0;
  bool too_big = false;
  auto v = parseOne(doc, doc, 0, &next, &too_big, handover);
  std::string tamed;
  if (too_big) {
    if (handover.visitor != nullptr) handover.visitor->Restart(0);
    tamed = numbersAsStrings(doc);
    v = parseOne(doc, tamed, 0, &next, &too_big, handover);
  }
  if (!v) return v;
  next = skipSpace(doc, next);
  if (next != doc.size()) {
    return Failf("json: unexpected data after the top-level value at offset {}", next);
  }
  return v;
}

// Parses the documents of a stream, giving each to `take` (its tree, or an empty value when
// `visitor` is handed the documents instead).
Status parseStream(std::string_view doc, ElementVisitor* visitor,
                   const std::function<void(Value&&)>& take) {
  std::size_t p = skipSpace(doc, 0);
  std::string tamed;  // made once, at the first number too big for the parser
  for (std::size_t index = 0; p < doc.size(); ++index) {
    const Handover handover{.visitor = visitor, .depth = 0, .first = index};
    std::size_t next = 0;
    bool too_big = false;
    auto v = parseOne(doc, tamed.empty() ? doc : tamed, p, &next, &too_big, handover);
    if (too_big && tamed.empty()) {
      if (visitor != nullptr) visitor->Restart(index);
      tamed = numbersAsStrings(doc);
      v = parseOne(doc, tamed, p, &next, &too_big, handover);
    }
    if (!v) return tl::unexpected(v.error());
    take(std::move(*v));
    p = skipSpace(doc, next);
  }
  return Ok();
}

}  // namespace

Result<Value> Parse(std::string_view doc) { return parseDocument(doc, {}); }

Result<std::vector<Value>> ParseStream(std::string_view doc) {
  std::vector<Value> values;
  auto st = parseStream(doc, nullptr, [&](Value&& v) { values.push_back(std::move(v)); });
  if (!st) return tl::unexpected(st.error());
  return values;
}

Result<Value> ParseArrayItems(std::string_view doc, ElementVisitor& visitor) {
  return parseDocument(doc, {.visitor = &visitor, .depth = 1, .first = 0});
}

Status ParseStreamItems(std::string_view doc, ElementVisitor& visitor) {
  return parseStream(doc, &visitor, [](Value&&) {});
}

// --- decoding ---

namespace {
tl::unexpected<Error> typeError(const Value& v, std::string_view want) {
  return Failf("cannot decode {} into {}", KindName(v.kind), want);
}
}  // namespace

Status Decode(const Value& v, std::string* out) {
  if (v.IsNull()) return Ok();
  if (v.kind != Kind::kString) return typeError(v, "a string");
  *out = v.text;
  return Ok();
}

Status Decode(const Value& v, std::int64_t* out) {
  if (v.IsNull()) return Ok();
  if (v.kind != Kind::kNumber) return typeError(v, "an integer");
  const std::string& t = v.text;
  if (t.find_first_of(".eE") != std::string::npos) {
    return Failf("cannot decode number {} into an integer", t);
  }
  std::int64_t n = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || ptr != t.data() + t.size()) {
    return Failf("number {} is out of the signed 64-bit range", t);
  }
  *out = n;
  return Ok();
}

Status Decode(const Value& v, bool* out) {
  if (v.IsNull()) return Ok();
  if (v.kind != Kind::kBool) return typeError(v, "a boolean");
  *out = v.boolean;
  return Ok();
}

Status Decode(const Value& v, std::vector<std::string>* out) {
  if (v.IsNull()) return Ok();
  if (v.kind != Kind::kArray) return typeError(v, "a list of strings");
  std::vector<std::string> items;
  items.reserve(v.items.size());
  for (std::size_t i = 0; i < v.items.size(); ++i) {
    std::string s;
    if (auto st = Decode(v.items[i], &s); !st) return WrapFail(st.error(), fmt::format("[{}]: ", i));
    items.push_back(std::move(s));
  }
  *out = std::move(items);
  return Ok();
}

Status Decode(const Value& v, std::vector<std::pair<std::string, std::string>>* out) {
  if (v.IsNull()) return Ok();
  if (v.kind != Kind::kObject) return typeError(v, "an object of strings");
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(v.members.size());
  // A repeated key keeps its first place and takes the last value; tables of a million
  // entries are real (code systems), so repeats are found through a map.
  std::unordered_map<std::string_view, std::size_t, TextHash, std::equal_to<>> at;
  at.reserve(v.members.size());
  for (const Member& m : v.members) {
    std::string s;
    if (auto st = Decode(m.value, &s); !st) return WrapFail(st.error(), m.key + ": ");
    auto [it, added] = at.try_emplace(m.key, entries.size());
    if (added) {
      entries.emplace_back(m.key, std::move(s));
    } else {
      entries[it->second].second = std::move(s);
    }
  }
  *out = std::move(entries);
  return Ok();
}

ObjectFields& ObjectFields::Add(std::string key, DecodeFn decode) {
  fields_.emplace_back(std::move(key), std::move(decode));
  return *this;
}

namespace {
thread_local DecodeWatch* current_watch = nullptr;
}  // namespace

DecodeWatch::DecodeWatch() : outer_(current_watch) { current_watch = this; }
DecodeWatch::~DecodeWatch() { current_watch = outer_; }

Status ObjectFields::DecodeObject(const Value& object) const {
  if (object.IsNull()) return Ok();
  if (object.kind != Kind::kObject) return typeError(object, "an object");
  // An index, not a pointer: nested objects are appended while the members decode.
  DecodeWatch* watch = current_watch;
  std::size_t watched = 0;
  if (watch != nullptr) {
    watched = watch->objects_.size();
    auto& seen = watch->objects_.emplace_back();
    seen.object = &object;
    for (const auto& field : fields_) seen.known.push_back(field.first);
  }
  for (const Member& m : object.members) {
    const DecodeFn* fn = nullptr;
    for (const auto& [name, decode] : fields_) {
      if (name == m.key) {
        fn = &decode;
        break;
      }
    }
    if (fn == nullptr) {
      for (const auto& [name, decode] : fields_) {
        if (EqualFold(name, m.key)) {
          fn = &decode;
          break;
        }
      }
    }
    if (fn == nullptr && watch != nullptr) watch->objects_[watched].unknown.push_back(m.key);
    if (fn == nullptr || m.value.IsNull()) continue;
    if (auto st = (*fn)(m.value); !st) return WrapFail(st.error(), m.key + ": ");
  }
  return Ok();
}

namespace {

void addPlaces(const Value& v, const std::string& path,
               std::vector<std::pair<const Value*, std::string>>& out) {
  if (v.kind != Kind::kObject && v.kind != Kind::kArray) return;
  out.emplace_back(&v, path);
  for (std::size_t i = 0; i < v.items.size(); ++i) {
    addPlaces(v.items[i], fmt::format("{}[{}]", path, i), out);
  }
  for (const Member& m : v.members) {
    addPlaces(m.value, path.empty() ? m.key : path + "." + m.key, out);
  }
}

}  // namespace

std::vector<std::pair<const Value*, std::string>> Places(const Value& root) {
  std::vector<std::pair<const Value*, std::string>> out;
  addPlaces(root, "", out);
  return out;
}

// --- writing ---

void AppendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the pending run of bytes that need no escaping
  auto flush = [&](std::size_t i) {
    out.append(s.data() + run, i - run);
  };
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b < 0x80 && b != '"' && b != '\\' && b != '<' && b != '>' && b != '&') {
      ++i;
      continue;
    }
    if (b < 0x80) {
      flush(i);
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
      }
      run = ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s, i);
    if (!d.valid) {
      flush(i);
      out += "\\ufffd";
      run = ++i;
      continue;
    }
    if (d.rune == 0x2028 || d.rune == 0x2029) {
      flush(i);
      out += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
      i += d.width;
      run = i;
      continue;
    }
    i += d.width;
  }
  flush(s.size());
  out += '"';
}

namespace {

void write(std::string& out, const Value& v, int indent, int level) {
  const auto newline = [&](int lvl) {
    if (indent == 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(lvl * indent), ' ');
  };
  switch (v.kind) {
    case Kind::kNull: out += "null"; break;
    case Kind::kBool: out += v.boolean ? "true" : "false"; break;
    case Kind::kNumber: out += v.text; break;
    case Kind::kString: AppendString(out, v.text); break;
    case Kind::kArray:
      out += '[';
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (i > 0) out += ',';
        newline(level + 1);
        write(out, v.items[i], indent, level + 1);
      }
      if (!v.items.empty()) newline(level);
      out += ']';
      break;
    case Kind::kObject:
      out += '{';
      for (std::size_t i = 0; i < v.members.size(); ++i) {
        if (i > 0) out += ',';
        newline(level + 1);
        AppendString(out, v.members[i].key);
        out += indent == 0 ? ":" : ": ";
        write(out, v.members[i].value, indent, level + 1);
      }
      if (!v.members.empty()) newline(level);
      out += '}';
      break;
  }
}

}  // namespace

std::string Write(const Value& v) {
  std::string out;
  write(out, v, 0, 0);
  return out;
}

std::string WriteIndented(const Value& v) {
  std::string out;
  write(out, v, 2, 0);
  return out;
}

Value String(std::string s) {
  Value v;
  v.kind = Kind::kString;
  v.text = std::move(s);
  return v;
}

Value Number(std::string text) {
  Value v;
  v.kind = Kind::kNumber;
  v.text = std::move(text);
  return v;
}

Value Integer(std::int64_t n) { return Number(std::to_string(n)); }

Value Bool(bool b) {
  Value v;
  v.kind = Kind::kBool;
  v.boolean = b;
  return v;
}

Value Null() { return Value{}; }

Value Array(std::vector<Value> items) {
  Value v;
  v.kind = Kind::kArray;
  v.items = std::move(items);
  return v;
}

Value Object(std::vector<Member> members) {
  Value v;
  v.kind = Kind::kObject;
  v.members = std::move(members);
  return v;
}

}  // namespace corvane::util::json
