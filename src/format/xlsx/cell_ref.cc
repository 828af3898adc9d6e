// Cell reference naming and parsing. Tested by tests/format/xlsx/cell_ref_test.cc.
#include "format/xlsx/cell_ref.h"

#include <algorithm>

namespace corvane::format::xlsx {

// Letters act as digits 1 to 26 with no zero, hence the column - 1 before both the remainder and
// the division. They come out last letter first and are reversed at the end: 28 gives B, then 27 /
// 26 = 1 gives A, so "AB".
std::string ColumnName(int column) {
  char letters[4];
  int n = 0;
  // The bound on n keeps the writes inside letters; a column of 0 or less skips the loop and gives
  // an empty name.
  while (column > 0 && n < 4) {
    int rem = (column - 1) % 26;
    letters[n++] = static_cast<char>('A' + rem);
    column = (column - 1) / 26;
  }
  std::string out(letters, n);
  std::reverse(out.begin(), out.end());
  return out;
}

util::Result<std::string> CellName(int column, int row) {
  if (column < 1 || column > kMaxColumns) {
    return util::Failf("column {} is outside the sheet (1 to {})", column, kMaxColumns);
  }
  if (row < 1 || row > kMaxRows) {
    return util::Failf("row {} is outside the sheet (1 to {})", row, kMaxRows);
  }
  return ColumnName(column) + std::to_string(row);
}

std::optional<CellRef> ParseCellRef(std::string_view ref) {
  std::size_t i = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  long column = 0;
  std::size_t letters = 0;
  for (; i < ref.size(); ++i, ++letters) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    // Stopping at a fourth letter keeps column small enough never to overflow; three letters can
    // still exceed kMaxColumns, which is checked after the loop.
    if (letters == 3) return std::nullopt;
    column = column * 26 + (c - 'A' + 1);
  }
  if (letters == 0 || column > kMaxColumns) return std::nullopt;
  if (i < ref.size() && ref[i] == '$') ++i;
  long row = 0;
  std::size_t digits = 0;
  for (; i < ref.size(); ++i, ++digits) {
    char c = ref[i];
    if (c < '0' || c > '9' || digits == 7) return std::nullopt;
    row = row * 10 + (c - '0');
  }
  // A written row must be in range, so "B0" is refused, while "B" has no digits and keeps row 0.
  if (digits > 0 && (row < 1 || row > kMaxRows)) return std::nullopt;
  return CellRef{static_cast<int>(column), static_cast<int>(row)};
}

}  // namespace corvane::format::xlsx
