// Column widths of the fitted report table: from the content, measured with the fonts the
// table is drawn in, so that no word is broken while any column can still be widened.
#pragma once

#include <string>
#include <vector>

#include "model/record.h"
#include "util/error.h"

namespace corvane::format::pdf {

// Widths in points, one per column, that add up to `total`: each column at least as wide as
// its widest word (header labels in bold, values in regular, or in bold for the records
// `bold` marks, 10 pt) plus the cell's gap, the
// room left shared out by how much more each column's longest line needs. When even the widest
// words do not fit side by side, only the columns with the widest words are narrowed, to one
// common width. Errors are the fonts' ("fonts: ...").
util::Result<std::vector<double>> FitColumnWidths(const std::vector<std::string>& labels,
                                                  const std::vector<model::Record>& records,
                                                  const std::vector<std::string>& columns,
                                                  const std::vector<bool>& bold, double total);

}  // namespace corvane::format::pdf
