// The "json" format: a reader of JSON arrays of flat objects or streams of objects, and a writer
// of one compact array of objects whose values are all strings. Both are stateless; workers
// share them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.h"

namespace corvane::format {

class JSONReader final : public Reader {
 public:
  std::string_view Format() const override { return "json"; }
  // One record per object, columns in the object's key order (a repeated key keeps its first
  // place and its last value), every value as text by jsonValueToString. The input is one
  // array of objects or nulls, or a sequence of objects or nulls; a null element is an error.
  // Messages begin with "json: ".
  util::Result<ReadSummary> Read(std::string_view input, RecordHandler& each) const override;
  std::shared_ptr<const Reader> Configured(const model::Schema& source) const override;
};

// Settings of the JSON writer beyond the fixed default: all off gives the compact array of
// strings.
struct JSONWriterOptions {
  // Objects and members one per line, indented by two blanks per level.
  bool pretty = false;
  // A value is written as a JSON number when JSONNumberIsLossless holds for it.
  bool infer_numbers = false;
};

class JSONWriter final : public Writer {
 public:
  explicit JSONWriter(JSONWriterOptions options = {}) : options_(options) {}
  std::string_view Format() const override { return "json"; }
  // Appends [{"label":"value",...},...] and one LF: keys are the header labels, every value a
  // JSON string (or number, as the options allow), HTML-safe escapes, nothing appended on
  // failure.
  util::Status Write(std::string& out, const std::vector<Record>& records,
                     const std::vector<std::string>& columns,
                     const std::vector<std::string>* headers) const override;
  // The whole-table encoder of a writer with the options of the output's "target.json".
  util::Result<std::unique_ptr<const OutputEncoder>> NewEncoder(
      const model::Output& out) const override;

 private:
  JSONWriterOptions options_;
};

// Whether `text` may be written as a JSON number without any reader losing or changing it: it
// is a JSON number exactly as the shortest text that reads back as the same double would
// write it, and no larger than 2^53 in magnitude. "3.5", "12" and "-0.25" pass; "7.10",
// "0042", "1e5", "-0", ".5" and integers above 2^53 do not.
bool JSONNumberIsLossless(std::string_view text);

// The text of one JSON value as a record holds it: "" for nothing or null, a string's decoded
// content, and any other value's JSON text with the white space between tokens removed (numbers
// as written, nested values in document order). Text that is not JSON comes back trimmed.
std::string jsonValueToString(std::string_view raw);

}  // namespace corvane::format
