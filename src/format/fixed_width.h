// The fixed-width text reader ("fixedwidth"): each line cut into fields of given widths counted
// in characters; the lines skipped at the top are handed back as captured preamble.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "format/format.h"
#include "model/spec.h"
#include "util/text_encoding.h"

namespace corvane::format {

// Immutable once built; workers share it.
class FixedWidthReader final : public Reader {
 public:
  FixedWidthReader() = default;
  FixedWidthReader(std::vector<model::FixedWidthField> fields, std::int64_t skip_lines,
                   util::TextEncoding encoding = util::TextEncoding::kUtf8)
      : fields_(std::move(fields)), skip_lines_(skip_lines), encoding_(encoding) {}

  std::string_view Format() const override { return "fixedwidth"; }
  const std::vector<model::FixedWidthField>& Fields() const { return fields_; }
  std::int64_t SkipLines() const { return skip_lines_; }

  // One record per line that is neither skipped nor blank: one column per field, in field
  // order, its characters [p, p + width) with white space trimmed; invalid UTF-8 bytes come out
  // as U+FFFD. The input is first turned into UTF-8 (util::DecodeToUtf8, so a UTF-16 byte-order
  // mark selects UTF-16). Messages begin with "fixedwidth: ".
  // The skipped lines, exactly as they stood, are the captured preamble (the footer is empty).
  util::Result<ReadSummary> Read(std::string_view input, RecordHandler& each) const override;
  // A copy with Fields, SkipLines and the encoding from the source schema, which must be valid.
  std::shared_ptr<const Reader> Configured(const model::Schema& source) const override;

 private:
  std::vector<model::FixedWidthField> fields_;
  std::int64_t skip_lines_ = 0;
  util::TextEncoding encoding_ = util::TextEncoding::kUtf8;
};

}  // namespace corvane::format
