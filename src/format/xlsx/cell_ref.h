// Cell references of a worksheet: "B12" is column 2, row 12. Columns run from A (1) to XFD
// (16384) and rows from 1 to 1,048,576, the extent of a sheet in every spreadsheet program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace corvane::format::xlsx {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

struct CellRef {
  int column;  // 1-based
  int row;     // 1-based; 0 when the reference names a column only
};

// The letters of a column: 1 is "A", 27 is "AA"; `column` must be in 1..kMaxColumns.
std::string ColumnName(int column);

// The name of the cell at `column` and `row`, "A1" for (1, 1). Fails outside the sheet with
// "column %d is outside the sheet (1 to 16384)" or "row %d is outside the sheet (1 to 1048576)".
util::Result<std::string> CellName(int column, int row);

// Parses a reference such as "B12" or "$B$12" (letters in either case); the row may be absent
// ("B"). nullopt when the text is no reference or lies outside the sheet.
std::optional<CellRef> ParseCellRef(std::string_view ref);

}  // namespace corvane::format::xlsx
