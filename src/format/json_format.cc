// The JSON reader and writer. The reader parses the whole input into the ordered tree of
// util/json.h, so every value keeps its byte span: numbers and nested values are taken as the
// document wrote them, with only the white space between tokens removed. The writer builds its
// whole text first and appends it to the output only when it is complete.
//
// Tested by tests/format/json_format_test.cc and fuzz/json_reader_fuzz.cc.
#include "format/json_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include <fmt/format.h>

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

std::string valueText(const json::Value& v, std::string_view doc) {
  switch (v.kind) {
    case json::Kind::kNull: return {};
    case json::Kind::kBool: return v.boolean ? "true" : "false";
    case json::Kind::kString:
    case json::Kind::kNumber: return v.text;
    case json::Kind::kArray:
    case json::Kind::kObject: return compact(v.Raw(doc));
  }
  return {};
}

// Whether objects `a` and `b` have the same keys in the same order.
bool sameKeys(const json::Value& a, const json::Value& b) {
  return std::equal(a.members.begin(), a.members.end(), b.members.begin(), b.members.end(),
                    [](const json::Member& x, const json::Member& y) { return x.key == y.key; });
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
  return valueText(*v, trimmed);
}

namespace {

util::Result<std::vector<Record>> readJSON(std::string_view input) {
  std::string_view doc = util::TrimSpace(input);
  if (doc.empty()) return util::Fail("json: empty input");

  std::vector<json::Value> stream;  // the stream form's values
  const std::vector<json::Value>* elements;
  json::Value array;
  if (doc.front() == '[') {
    constexpr std::string_view kContext = "json: invalid JSON array of objects: ";
    auto parsed = json::Parse(doc);
    if (!parsed) return util::Fail(parserError(parsed.error(), kContext));
    array = std::move(*parsed);
    if (array.kind != json::Kind::kArray) {
      return util::Failf("{}the document is {}, not an array", kContext, json::KindName(array.kind));
    }
    for (std::size_t i = 0; i < array.items.size(); ++i) {
      const json::Value& e = array.items[i];
      if (e.kind != json::Kind::kObject && e.kind != json::Kind::kNull) {
        return util::Failf("{}element {} is {}, not an object", kContext, i + 1,
                           json::KindName(e.kind));
      }
    }
    elements = &array.items;
  } else {
    constexpr std::string_view kContext = "json: invalid JSON object stream: ";
    auto parsed = json::ParseStream(doc);
    if (!parsed) return util::Fail(parserError(parsed.error(), kContext));
    stream = std::move(*parsed);
    for (std::size_t i = 0; i < stream.size(); ++i) {
      const json::Value& e = stream[i];
      if (e.kind != json::Kind::kObject && e.kind != json::Kind::kNull) {
        return util::Failf("{}value {} is {}, not an object", kContext, i + 1,
                           json::KindName(e.kind));
      }
    }
    elements = &stream;
  }
  if (elements->empty()) return util::Fail("json: no records found");

  // Objects of one array mostly share their keys in one order: consecutive objects that do
  // share one layout, worked out once.
  std::vector<Record> records;
  records.reserve(elements->size());
  const json::Value* shaped = nullptr;  // the object whose keys `shape` was made from
  std::optional<model::Shape> shape;
  model::ValueList::Builder values;
  for (std::size_t i = 0; i < elements->size(); ++i) {
    const json::Value& e = (*elements)[i];
    if (e.IsNull()) return util::Failf("json: record {} is null, not an object", i + 1);
    if (shaped == nullptr || !sameKeys(*shaped, e)) {
      std::vector<std::string> keys;
      keys.reserve(e.members.size());
      for (const json::Member& m : e.members) keys.push_back(m.key);
      shape.emplace(keys);
      shaped = &e;
    }
    for (const json::Member& m : e.members) {
      values.Append(valueText(m.value, doc));
      values.EndField();
    }
    records.push_back(e.members.empty() ? Record() : shape->Make(values.Take()));
  }
  return records;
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
