// The delimited-text parser behind the CSV and TSV readers: one pass over the whole input held in
// memory, strict about quotes, rows of any width.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/value_list.h"
#include "util/error.h"

namespace corvane::format {

// How one file's text departs from plain delimited text. The defaults read it strictly, rows
// ending at LF.
struct Dialect {
  char delimiter = ',';
  // Lines that begin with it, outside quoted fields, are skipped like empty lines; empty: none.
  std::string comment_prefix;
  // A double quote inside an unquoted field is text rather than an error.
  bool lazy_quotes = false;
  // Every CR outside a quoted field ends a row: for text that holds no LF at all
  // (crOnlyLineEnds), as older software saves it.
  bool cr_line_ends = false;
};

// The strict dialect with `delimiter`.
inline Dialect plainDialect(char delimiter) {
  Dialect dialect;
  dialect.delimiter = delimiter;
  return dialect;
}

// Whether an input in `dialect` may be cut in two at a line feed after an even number of
// quotes: comment lines and stray quotes upset that count, so such dialects are read whole.
inline bool cuttableDialect(const Dialect& dialect) {
  return dialect.comment_prefix.empty() && !dialect.lazy_quotes && !dialect.cr_line_ends;
}

// Whether `input` has carriage returns and no line feed at all, so that its CRs end lines.
bool crOnlyLineEnds(std::string_view input);

// The rows of one parsed input, each a list of its fields' text packed into one block that a
// record can take as its values without another copy.
using DelimitedRows = std::vector<model::ValueList>;

// Parses `input` into rows separated by LF, fields separated by `delimiter`:
//   - a CR right before an LF (or at the very end of the input) ends the row with it, and so does
//     a CR right before such a CR LF (a line end converted twice); any other CR is data;
//   - a field that begins with a double quote runs to the next quote that is not doubled and may
//     hold delimiters, CRs and LFs as they are; its closing quote must be followed by the
//     delimiter or the end of the row;
//   - a quote anywhere else, text after a closing quote, or a quote never closed is an error
//     "line %d, column %d: ..." (lines and columns count from 1, columns in characters);
//   - completely empty lines are skipped; leading blanks and a byte-order mark stay in the field;
//   - a row of 4 GiB of text or more, or of as many fields, is an error "line %d, column 1: row
//     too long" (rows are packed with 32-bit sizes).
util::Result<DelimitedRows> ParseDelimited(std::string_view input, char delimiter);
// ParseDelimited in the given dialect.
util::Result<DelimitedRows> ParseDelimited(std::string_view input, const Dialect& dialect);

// ParseDelimited one row at a time, for readers that hand rows on as they go. Parsers that work
// side by side on two threads are kept on cache lines of their own, since each writes its state
// with every field.
class alignas(64) DelimitedParser {
 public:
  // Parses `input` from byte `from`, which must start a row (or be 0); errors count lines and
  // columns from the start of `input`. `input` must outlive the parser. A `roomy` parser packs
  // each row with room for as many values and bytes again (up to a limit): for rows that are
  // mapped, and so grow, as soon as they are read, and freed once routed.
  DelimitedParser(std::string_view input, const Dialect& dialect, std::size_t from = 0,
                  bool roomy = false);
  DelimitedParser(std::string_view input, char delimiter, std::size_t from = 0, bool roomy = false)
      : DelimitedParser(input, plainDialect(delimiter), from, roomy) {}

  // Sets `row` to the next row and returns true, or returns false at the end of the input.
  // After an error the parser must not be used again.
  util::Result<bool> Next(model::ValueList& row);

  // Where the next row begins: the byte after the last row's line end.
  std::size_t Position() const { return pos_; }

 private:
  util::Status parseRow(std::size_t& pos);
  util::Result<bool> parseQuoted(std::size_t& pos);
  void endField(std::size_t start, std::size_t end);
  std::size_t scan(std::size_t pos) const;
  std::size_t crLineEnd(std::size_t pos) const;
  void skipLine();
  tl::unexpected<util::Error> errorAt(std::size_t pos, std::string_view what) const;

  std::string_view in_;
  char delim_;
  bool lazy_quotes_;
  bool cr_line_ends_;
  std::string comment_;
  std::array<bool, 256> stop_;
  std::size_t pos_ = 0;
  bool roomy_;
  model::ValueList::Builder row_;  // the row being parsed
};

}  // namespace corvane::format
