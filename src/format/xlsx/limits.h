// Bounds on what one workbook may cost to read. A package is small on disk but its parts may
// inflate enormously (a "zip bomb"), and a tiny sheet part may still name millions of cells;
// reading stops with an error as soon as one bound is passed, before memory runs out.
#pragma once

#include <cstdint>

namespace corvane::format::xlsx {

struct Limits {
  // Inflated bytes of any one part of the package.
  std::uint64_t max_part_bytes = std::uint64_t{256} << 20;
  // Cells of a sheet as read: every row counts its length, empty cells up to its last included.
  std::uint64_t max_cells = 10'000'000;
  // Bytes of cell text of a sheet, and bytes of the shared-string table.
  std::uint64_t max_text_bytes = std::uint64_t{256} << 20;
};

}  // namespace corvane::format::xlsx
