// A one-sheet workbook built in memory, as the writing half of our workbook layer: by default
// every value a text cell (a shared string) and no styles; on request also number and date
// cells, a bold header font, column widths, a frozen header row and an autofilter. The package
// it produces has the parts every spreadsheet program needs and nothing else, with fixed
// timestamps, so equal rows give equal bytes.
//
// A WorkbookWriter belongs to one caller; separate writers share nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/xlsx/part_buffer.h"
#include "format/xlsx/string_table.h"
#include "util/error.h"

namespace corvane::format::xlsx {

// Longest text a cell may hold, in characters.
inline constexpr std::size_t kMaxCellChars = 32767;

// How one cell of WriteCells is stored.
enum class CellType {
  kText,    // a shared string, as WriteRow writes
  kNumber,  // the value's text is the number as stored (it must read as one)
};

struct Cell {
  std::string_view text;
  CellType type = CellType::kText;
  int style = 0;  // a style from AddStyle; 0 is the default
};

// The look of the sheet beyond its cells; the default sets none of it.
struct SheetLook {
  std::vector<double> column_widths;  // in characters, from column A; 0 leaves one unset
  bool freeze_first_row = false;
  bool autofilter = false;  // over the written cells, header row included
};

class WorkbookWriter {
 public:
  // A new workbook holding one empty sheet named "Sheet1".
  WorkbookWriter();

  // A cell style with a bold font or not and a number-format code ("" for General); returns
  // its index for Cell::style. Equal styles share an index.
  int AddStyle(bool bold, std::string_view number_format);

  // Like WriteRow, with each cell's type and style. Its messages are WriteRow's.
  util::Status WriteCells(std::string_view first, const std::vector<Cell>& cells);

  void SetLook(SheetLook look) { look_ = std::move(look); }

  const std::vector<std::string>& SheetNames() const { return sheet_names_; }

  // Writes `values` as text cells from cell `first` ("A2") rightwards. Rows go top to bottom,
  // each written once. An empty value writes no cell; invalid UTF-8 is written repaired (each
  // bad byte as U+FFFD). Errors: "%q is not a cell reference", "row %d is written after row
  // %d", "column %d is outside the sheet (1 to 16384)", "cell %s holds %d characters, more
  // than the 32767 a cell can hold". Nothing of a failed row is kept.
  util::Status WriteRow(std::string_view first, const std::vector<std::string_view>& values);

  // Appends the complete .xlsx package to `out`. Errors: "packaging: <reason>".
  util::Status Serialize(std::string& out) const;

 private:
  // Appends to the sheet XML, which is kept in pieces (of up to 2 MiB, growing from 64 KiB) so
  // that it never has to be copied as it grows; libzip takes the pieces as they are.
  void appendSheet(std::string_view xml);
  std::uint32_t stringIndex(std::string_view text);
  std::string sheetHeadXml() const;
  std::string sharedStringsHeadXml() const;
  std::string stylesXml() const;
  std::string workbookXml() const;
  const std::string& columnName(std::size_t column);  // 1-based

  std::vector<std::string> sheet_names_{"Sheet1"};
  std::vector<PartBuffer> sheet_data_;  // the <row> elements, in pieces
  std::string row_xml_;                 // scratch for WriteRow
  std::string strings_xml_;              // the <si> elements
  StringTable strings_;
  std::uint64_t string_refs_ = 0;
  std::vector<std::string> column_names_;
  std::vector<std::string_view> texts_;  // scratch for WriteRow
  std::vector<std::string> repaired_;    // scratch for WriteRow
  int last_row_ = 0;
  std::size_t max_column_ = 0;
  struct Style {
    bool bold;
    std::string number_format;
  };
  std::vector<Style> styles_;  // beyond the default style 0
  std::vector<Cell> cells_;    // scratch for WriteRow
  SheetLook look_;
};

}  // namespace corvane::format::xlsx
