// A workbook opened for reading: its sheets in the workbook's own order and, per sheet, all
// rows as the texts a spreadsheet shows. This is the reading half of our workbook layer; the
// writing half is workbook_writer.h.
//
// A Workbook belongs to one caller at a time; separate workbooks share nothing and may be read
// on separate threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/xlsx/limits.h"
#include "format/xlsx/package.h"
#include "format/xlsx/shared_strings.h"
#include "format/xlsx/styles.h"
#include "util/error.h"

namespace corvane::format::xlsx {

// One list of cell texts per sheet row.
using Rows = std::vector<std::vector<std::string>>;

class Workbook {
 public:
  // Opens the workbook held in `bytes` (which must outlive it): the package, the workbook part
  // found through the package relationships, its sheet list and date system, the styles and the
  // shared strings. Errors name what is missing or broken, e.g. "opening package: Not a zip
  // archive", "missing part \"xl/workbook.xml\"".
  static util::Result<Workbook> Open(std::string_view bytes, const Limits& limits = Limits());

  // The sheet names in the workbook's order (hidden sheets included).
  const std::vector<std::string>& SheetNames() const { return names_; }
  bool Date1904() const { return date1904_; }

  // The rows of sheet `index`, from sheet row 1 to the last row with a non-empty cell: row r of
  // the sheet is element r-1, a row without cells is an empty list, and each row runs from
  // column A to its last non-empty cell, with "" for empty cells in between. Texts: strings
  // as stored (rich-text runs joined), TRUE/FALSE, error values as stored, numbers through
  // their cell's number format. Errors: the part's, "cell reference %q is not valid",
  // "shared string index %d is out of range (%d strings)", "sheet has more than %d cells",
  // "cell texts exceed the limit of %d bytes".
  util::Result<Rows> ReadRows(std::size_t index) const;

 private:
  Workbook(Package package, const Limits& limits) : package_(std::move(package)), limits_(limits) {}

  Package package_;
  Limits limits_;
  std::vector<std::string> names_;
  std::vector<std::string> parts_;  // parallel to names_; "" when the relationship is missing
  bool date1904_ = false;
  SharedStrings strings_;
  Styles styles_;
};

}  // namespace corvane::format::xlsx
