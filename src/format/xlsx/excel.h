// The "excel" format: ExcelReader takes one sheet of an .xlsx workbook (the first unless the
// spec chooses another) as one table, its header row found as for delimited text; ExcelWriter
// writes records as a one-sheet workbook of text cells. Both stand on the workbook layer of this
// folder (workbook.h, workbook_writer.h).
//
// Readers and writers hold only their settings and are shared by all workers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.h"
#include "format/xlsx/limits.h"

namespace corvane::format {

// Which sheet of a workbook a reader takes: the one of this exact name, or at this 1-based
// position in workbook order; neither given, the first.
struct SheetChoice {
  std::optional<std::string> name;
  std::optional<std::int64_t> position;
};

class ExcelReader final : public Reader {
 public:
  // `header_row` counts sheet rows from 1; 0 or less asks for detection (headerLineIndex).
  // `limits` bound what one workbook may cost (the defaults suit any real lab file).
  explicit ExcelReader(std::int64_t header_row = 0, const xlsx::Limits& limits = xlsx::Limits(),
                       SheetChoice sheet = {})
      : header_row_(header_row), limits_(limits), sheet_(std::move(sheet)) {}

  std::string_view Format() const override { return "excel"; }
  std::int64_t HeaderRow() const { return header_row_; }

  // One record per sheet row below the header, its columns the header's cell texts; rows
  // shorter than the header read as empty for the missing cells, cells past the header's width
  // are ignored. Errors begin with "excel: ": "not a readable .xlsx workbook: %w", "workbook
  // has no sheets", "reading sheet %q: %w", "sheet %q is empty (no header row)", "headerRow %d
  // exceeds the %d rows in sheet %q", "sheet %q has a header but no data rows", "sheet %q: %d
  // data rows of %d columns exceed the limit of %d cells", and "recovered from parser panic
  // (malformed workbook?): %v" for a fault inside the workbook layer; a chosen sheet that is
  // not there gives "workbook has no sheet %q" (by name) or "workbook has no sheet %d (it has
  // %d)" (by position).
  util::Result<ReadSummary> Read(std::string_view input, RecordHandler& each) const override;

  // A copy with HeaderRow and the sheet taken from the source schema.
  std::shared_ptr<const Reader> Configured(const model::Schema& source) const override;

 private:
  std::int64_t header_row_;
  xlsx::Limits limits_;
  SheetChoice sheet_;
};

// How the values of one column become date cells: the number-format code the cells are shown
// with, and the serial number (1900 date system) of a value, nullopt for a value that is not a
// date of the column's layout. `serial` is called by several workers at once.
struct ExcelDateColumn {
  std::string number_format;
  std::function<std::optional<double>(std::string_view)> serial;
};

// Settings of the workbook writer beyond the fixed default: all off gives text cells only and
// no styles.
struct ExcelWriterOptions {
  // Header row bold and frozen, an autofilter over the table, column widths from the content.
  bool styled = false;
  // Number cells for values General shows exactly as written, date cells through `dates`.
  bool infer_types = false;
  std::vector<std::optional<ExcelDateColumn>> dates;  // per column, in column order
};

class ExcelWriter final : public Writer {
 public:
  explicit ExcelWriter(ExcelWriterOptions options = {}) : options_(std::move(options)) {}
  std::string_view Format() const override { return "excel"; }

  // Appends a workbook whose only sheet, "Sheet1", holds the header labels in row 1 and one
  // row per record below, every value a text cell unless the options infer types (a value that
  // cannot be stored exactly as a number or date stays text). Errors begin with "excel: ": "no
  // columns to write", "headers length %d does not match columns length %d", "writing header: %w", "row %d
  // cell name: %w", "writing row %d: %w", "writing workbook: %w", and "recovered from writer
  // panic: %v". Nothing is appended on failure.
  util::Status Write(std::string& out, const std::vector<Record>& records,
                     const std::vector<std::string>& columns,
                     const std::vector<std::string>* headers) const override;
  // The whole-table encoder of a writer with the options of the output's "target.excel";
  // ExcelOptionsFor's errors.
  util::Result<std::unique_ptr<const OutputEncoder>> NewEncoder(
      const model::Output& out) const override;

 private:
  ExcelWriterOptions options_;
};

// The options of `output`'s "target.excel" (default options when it has none). Errors: "excel:
// column %q: dateLayout %q has no spreadsheet date format" when cell types are inferred.
util::Result<ExcelWriterOptions> ExcelOptionsFor(const model::Output& output);

}  // namespace corvane::format
