// The fixed-width reader. Lines are the input split at LF with CR LF folded first; each line is
// walked once, character by character, to find the byte offsets where its fields start and end.
//
// Tested by tests/format/fixed_width_test.cc and fuzz/fixed_width_fuzz.cc.
#include "format/fixed_width.h"

#include <limits>

#include <fmt/format.h>

#include "model/shape.h"
#include "util/quote.h"
#include "util/text.h"

namespace corvane::format {

namespace {

// A field's text: invalid bytes repaired, white space trimmed at both ends.
std::string fieldText(std::string_view raw) {
  if (util::IsValidUtf8(raw)) return std::string(util::TrimSpace(raw));
  return std::string(util::TrimSpace(util::RepairUtf8(raw)));
}

}  // namespace

util::Result<ReadSummary> FixedWidthReader::Read(std::string_view input,
                                                 RecordHandler& each) const {
  if (fields_.empty()) return util::Fail("fixedwidth: no fixedWidthFields configured for the source");
  for (const model::FixedWidthField& f : fields_) {
    if (f.name.empty()) return util::Fail("fixedwidth: a field has an empty name");
    if (f.width < 1) {
      return util::Failf("fixedwidth: field {} has width {} (must be >= 1)", util::Quote(f.name),
                         f.width);
    }
  }
  if (input.empty()) return util::Fail("fixedwidth: empty input");
  std::string decoded;
  input = util::DecodeToUtf8(input, encoding_, decoded);

  // CR LF folded to LF, then split at LF: a final LF leaves one more, empty line.
  std::vector<std::string_view> lines;
  std::string folded;
  if (input.find("\r\n") != std::string_view::npos) {
    folded.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') continue;
      folded.push_back(input[i]);
    }
    input = folded;
  }
  for (std::size_t start = 0;;) {
    std::size_t lf = input.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(input.substr(start));
      break;
    }
    lines.push_back(input.substr(start, lf - start));
    start = lf + 1;
  }

  std::vector<Record> records;
  CapturedMatter matter;
  const std::size_t skip =
      skip_lines_ > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(skip_lines_, lines.size()))
                      : 0;
  matter.Preamble.assign(lines.begin(), lines.begin() + skip);

  std::vector<std::string> names;
  names.reserve(fields_.size());
  for (const model::FixedWidthField& f : fields_) names.push_back(f.name);
  const model::Shape shape(std::move(names));
  model::ValueList::Builder values;
  for (std::size_t i = skip; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (util::TrimSpace(line).empty()) continue;
    std::size_t pos = 0;  // byte offset of the current field's first character
    for (const model::FixedWidthField& f : fields_) {
      std::size_t end = pos;
      for (std::int64_t k = 0; k < f.width && end < line.size(); ++k) {
        end += util::DecodeRune(line, end).width;
      }
      values.Append(fieldText(line.substr(pos, end - pos)));
      values.EndField();
      pos = end;
    }
    records.push_back(shape.Make(values.Take()));
  }
  if (records.empty()) {
    return util::Failf("fixedwidth: no data rows (all {} lines were blank or skipped)",
                       lines.size());
  }
  return HandOver(records, each, std::move(matter));
}

std::shared_ptr<const Reader> FixedWidthReader::Configured(const model::Schema& source) const {
  std::vector<model::FixedWidthField> fields = source.fixed_width_fields;
  const util::TextEncoding encoding =
      source.encoding
          ? util::ParseTextEncoding(*source.encoding).value_or(util::TextEncoding::kUtf8)
          : util::TextEncoding::kUtf8;
  return std::make_shared<FixedWidthReader>(std::move(fields), source.skip_lines, encoding);
}

}  // namespace corvane::format
