// The delimited-text parser behind the CSV and TSV readers: one pass over the whole input held in
// memory, strict about quotes, rows of any width.
#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace corvane::format {

// The rows of one parsed input. A field is a view into the parsed input, or, for a quoted field
// that held a doubled quote, into text owned by this object; so the input must outlive the rows.
// Moving the rows keeps every view valid.
class DelimitedRows {
 public:
  std::size_t size() const { return row_ends_.size(); }
  bool empty() const { return row_ends_.empty(); }
  std::span<const std::string_view> operator[](std::size_t i) const {
    std::size_t begin = i == 0 ? 0 : row_ends_[i - 1];
    return {fields_.data() + begin, row_ends_[i] - begin};
  }
  // Number of fields of row i.
  std::size_t width(std::size_t i) const {
    return row_ends_[i] - (i == 0 ? 0 : row_ends_[i - 1]);
  }

 private:
  friend class DelimitedParser;
  std::vector<std::string_view> fields_;
  std::vector<std::size_t> row_ends_;  // one past each row's last field in fields_
  std::deque<std::string> owned_;      // unescaped quoted fields; a deque never moves them
};

// Parses `input` into rows separated by LF, fields separated by `delimiter`:
//   - a CR right before an LF (or at the very end of the input) ends the row with it; any other
//     CR is data;
//   - a field that begins with a double quote runs to the next quote that is not doubled and may
//     hold delimiters, CRs and LFs as they are; its closing quote must be followed by the
//     delimiter or the end of the row;
//   - a quote anywhere else, text after a closing quote, or a quote never closed is an error
//     "line %d, column %d: ..." (lines and columns count from 1, columns in characters);
//   - completely empty lines are skipped; leading blanks and a byte-order mark stay in the field.
util::Result<DelimitedRows> ParseDelimited(std::string_view input, char delimiter);

}  // namespace corvane::format
