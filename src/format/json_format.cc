// The JSON reader and writer. The reader has util/json.h hand it the document's objects one
// member at a time, without a tree of the document, every value with its byte span: numbers and
// nested values are taken as the document wrote them, with only the white space between tokens
// removed. The writer builds its whole text first and appends it to the output only when it is
// complete.
//
// Tested by tests/format/json_format_test.cc and fuzz/json_reader_fuzz.cc.
#include "format/json_format.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <span>

#include "format/encoder.h"
#include "model/shape.h"
#include "util/json.h"
#include "util/text.h"

namespace corvane::format {

namespace json = util::json;

namespace {

// `raw` (valid JSON) without the white space between its tokens; strings stay as written.
std::string compact(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  bool in_string = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (in_string) {
      out.push_back(c);
      if (c == '\\' && i + 1 < raw.size()) {
        out.push_back(raw[++i]);
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '"') in_string = true;
    out.push_back(c);
  }
  return out;
}

// The text `v` stands for in a record: a scalar's own (null's is empty), or an array's or
// object's compacted text, which is made in `*compacted`.
std::string_view valueText(const json::Value& v, std::string_view doc, std::string* compacted) {
  switch (v.kind) {
    case json::Kind::kNull: return {};
    case json::Kind::kBool: return v.boolean ? "true" : "false";
    case json::Kind::kString:
    case json::Kind::kNumber: return v.text;
    case json::Kind::kArray:
    case json::Kind::kObject:
      return *compacted = compact(v.Raw(doc));
  }
  return {};
}

// Whether `s` follows the JSON number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJSONNumber(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// The parser's own description, without its "json: " prefix (ours is already in front).
util::Error parserError(const util::Error& e, std::string_view context) {
  std::string_view msg = e.message();
  if (msg.starts_with("json: ")) msg.remove_prefix(6);
  return util::Error(std::string(msg)).Wrap(context);
}

}  // namespace

std::string jsonValueToString(std::string_view raw) {
  std::string_view trimmed = util::TrimSpace(raw);
  if (trimmed.empty() || trimmed == "null") return {};
  auto v = json::Parse(trimmed);
  if (!v) return std::string(trimmed);
  std::string compacted;
  return std::string(valueText(*v, trimmed, &compacted));
}

namespace {

// The records of a document's elements as util::json hands them over, so that no tree of the
// document is held: each object's values go straight into the record being built. Objects of
// one document mostly share their keys in one order: while an object's keys are those of the
// shape made last, they are only compared, and a shape is made only for keys that differ. A
// non-object element is remembered for the message; records come out only when none was met.
class RecordMaker final : public json::ElementVisitor {
 public:
  explicit RecordMaker(std::string_view doc) : doc_(doc) {}

  void Begin(std::size_t index, json::Kind kind) override {
    kind_ = kind;
    matched_ = 0;
    keys_.clear();
    keyed_ = false;
    if (kind == json::Kind::kNull) {
      if (!first_null_) first_null_ = index;
    } else if (kind != json::Kind::kObject && !first_wrong_) {
      first_wrong_ = std::pair{index, kind};
    }
  }

  void Member(std::string key, const json::Value& value) override {
    if (!keyed_) {
      const std::span<const std::string> header = shapeHeader();
      if (matched_ < header.size() && header[matched_] == key) {
        ++matched_;
      } else {
        keys_.assign(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(matched_));
        keyed_ = true;
      }
    }
    if (keyed_) keys_.push_back(std::move(key));
    values_.Append(valueText(value, doc_, &compacted_));
    values_.EndField();
  }

  void End() override {
    if (kind_ != json::Kind::kObject || values_.Fields() == 0) {
      records_.emplace_back();
      return;
    }
    if (keyed_ || matched_ != shapeHeader().size()) {
      if (!keyed_) {
        const std::span<const std::string> header = shapeHeader();
        keys_.assign(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(matched_));
      }
      shape_.emplace(std::move(keys_));
      repeating_header_ = std::move(keys_);  // empty unless the shape left it
    }
    records_.push_back(shape_->Make(values_.Take()));
  }

  void Restart(std::size_t index) override {
    records_.resize(index);
    if (first_null_ && *first_null_ >= index) first_null_.reset();
    if (first_wrong_ && first_wrong_->first >= index) first_wrong_.reset();
    values_.Take();
  }

  // The records, or the message of the first element that is no object. `context` begins a
  // message about an element, `element` names one ("element", "value").
  util::Result<std::vector<Record>> Take(std::string_view context, std::string_view element) {
    if (first_wrong_) {
      return util::Failf("{}{} {} is {}, not an object", context, element, first_wrong_->first + 1,
                         json::KindName(first_wrong_->second));
    }
    if (records_.empty()) return util::Fail("json: no records found");
    if (first_null_) return util::Failf("json: record {} is null, not an object", *first_null_ + 1);
    return std::move(records_);
  }

 private:
  // The keys of the shape made last, in document order, repeats kept.
  std::span<const std::string> shapeHeader() const {
    if (!shape_) return {};
    if (shape_->Distinct()) return shape_->SharedLayout()->Names();
    return repeating_header_;
  }

  std::string_view doc_;
  // One per element read; an empty object and an element that is no object give an empty one.
  std::vector<Record> records_;
  std::optional<std::size_t> first_null_;
  std::optional<std::pair<std::size_t, json::Kind>> first_wrong_;

  // The element being read.
  json::Kind kind_ = json::Kind::kNull;
  model::ValueList::Builder values_;
  std::string compacted_;    // the text of its last nested value
  std::size_t matched_ = 0;  // leading keys that are the shape's
  bool keyed_ = false;       // its keys differ from the shape's, and are gathered in keys_
  std::vector<std::string> keys_;

  std::optional<model::Shape> shape_;
  std::vector<std::string> repeating_header_;  // the shape's keys, when some repeat
};

util::Result<std::vector<Record>> readJSON(std::string_view input) {
  std::string_view doc = util::TrimSpace(input);
  if (doc.empty()) return util::Fail("json: empty input");

  RecordMaker maker(doc);
  if (doc.front() == '[') {
    constexpr std::string_view kContext = "json: invalid JSON array of objects: ";
    auto array = json::ParseArrayItems(doc, maker);
    if (!array) return util::Fail(parserError(array.error(), kContext));
    if (array->kind != json::Kind::kArray) {
      return util::Failf("{}the document is {}, not an array", kContext,
                         json::KindName(array->kind));
    }
    return maker.Take(kContext, "element");
  }
  constexpr std::string_view kContext = "json: invalid JSON object stream: ";
  if (auto st = json::ParseStreamItems(doc, maker); !st) {
    return util::Fail(parserError(st.error(), kContext));
  }
  return maker.Take(kContext, "value");
}

}  // namespace

util::Result<ReadSummary> JSONReader::Read(std::string_view input, RecordHandler& each) const {
  auto records = readJSON(input);
  if (!records) return util::Fail(records.error());
  return HandOver(*records, each);
}

std::shared_ptr<const Reader> JSONReader::Configured(const model::Schema&) const {
  return std::make_shared<JSONReader>();
}

util::Result<std::unique_ptr<const OutputEncoder>> JSONWriter::NewEncoder(
    const model::Output& out) const {
  if (!out.target.json) return Writer::NewEncoder(out);
  JSONWriterOptions options;
  options.pretty = out.target.json->pretty;
  options.infer_numbers = out.target.json->cell_types == "infer";
  const auto configured = std::make_shared<const JSONWriter>(options);
  return configured->Writer::NewEncoder(out);
}

bool JSONNumberIsLossless(std::string_view text) {
  // Minus zero reads back as the integer 0 in many languages, and loses its sign.
  if (!isJSONNumber(text) || text == "-0") return false;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  constexpr double kLargestExact = 9007199254740992.0;  // 2^53
  if (!std::isfinite(value) || std::fabs(value) > kLargestExact) return false;
  return fmt::format("{}", value) == text;
}

util::Status JSONWriter::Write(std::string& out, const std::vector<Record>& records,
                               const std::vector<std::string>& columns,
                               const std::vector<std::string>* headers) const {
  if (columns.empty()) return util::Fail("json: no columns to write");
  if (headers != nullptr && headers->size() != columns.size()) {
    return util::Failf("json: headers length {} does not match columns length {}",
                       headers->size(), columns.size());
  }
  const std::vector<std::string>& keys = headers != nullptr ? *headers : columns;
  // Each key is encoded once; every object repeats the same encoded keys.
  // Pretty text puts every object and member on a line of its own: the separators carry the
  // line breaks and indentation.
  const bool pretty = options_.pretty;
  const std::string_view open_object = pretty ? "\n  {\n    " : "{";
  const std::string_view between_members = pretty ? ",\n    " : ",";
  const std::string_view close_object = pretty ? "\n  }" : "}";
  std::vector<std::string> encoded_keys(keys.size());
  for (std::size_t j = 0; j < keys.size(); ++j) {
    json::AppendString(encoded_keys[j], keys[j]);
    encoded_keys[j].append(pretty ? ": " : ":");
  }
  std::string text = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) text.push_back(',');
    text.append(open_object);
    for (std::size_t j = 0; j < columns.size(); ++j) {
      if (j > 0) text.append(between_members);
      text.append(encoded_keys[j]);
      const std::string_view value = records[i].GetOr(columns[j]);
      if (options_.infer_numbers && JSONNumberIsLossless(value)) {
        text.append(value);
      } else {
        json::AppendString(text, value);
      }
    }
    text.append(close_object);
  }
  if (pretty && !records.empty()) text.push_back('\n');
  text.append("]\n");
  out.append(text);
  return util::Ok();
}

}  // namespace corvane::format
