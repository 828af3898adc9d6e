// ExcelReader: one sheet of a workbook (the first, or the one the spec chooses) as one table. The
// sheet's rows (display texts, blank rows kept as empty lists) go through the same header detection
// as delimited text; every row below the header becomes a record of the header's width. Its writer
// is excel_writer.cc. Tested by tests/format/xlsx/excel_reader_test.cc.
#include <algorithm>
#include <utility>

#include "format/delimited.h"
#include "format/recover.h"
#include "format/xlsx/excel.h"
#include "format/xlsx/workbook.h"
#include "model/shape.h"
#include "util/quote.h"

namespace corvane::format {

namespace {

// The index of the chosen sheet among `names`.
util::Result<std::size_t> chooseSheet(const std::vector<std::string>& names,
                                      const SheetChoice& choice) {
  if (choice.name) {
    const auto it = std::find(names.begin(), names.end(), *choice.name);
    if (it == names.end()) {
      return util::Failf("excel: workbook has no sheet {}", util::Quote(*choice.name));
    }
    return static_cast<std::size_t>(it - names.begin());
  }
  if (choice.position) {
    if (*choice.position < 1 || static_cast<std::uint64_t>(*choice.position) > names.size()) {
      return util::Failf("excel: workbook has no sheet {} (it has {})", *choice.position,
                         names.size());
    }
    return static_cast<std::size_t>(*choice.position - 1);
  }
  if (names.empty() || names[0].empty()) return util::Fail("excel: workbook has no sheets");
  return 0;
}

util::Result<std::vector<Record>> readExcel(std::string_view input, std::int64_t header_row,
                                            const xlsx::Limits& limits, const SheetChoice& choice) {
  auto workbook = xlsx::Workbook::Open(input, limits);
  if (!workbook) return WrapFail(workbook.error(), "excel: not a readable .xlsx workbook: ");
  const auto& names = workbook->SheetNames();
  auto index = chooseSheet(names, choice);
  if (!index) return tl::unexpected(std::move(index.error()));
  const std::string& sheet = names[*index];
  auto rows = workbook->ReadRows(*index);
  if (!rows) {
    return WrapFail(rows.error(), "excel: reading sheet " + util::Quote(sheet) + ": ");
  }
  if (rows->empty()) {
    return util::Failf("excel: sheet {} is empty (no header row)", util::Quote(sheet));
  }
  std::size_t header_index = 0;
  if (header_row < 1) {
    header_index = headerLineIndex(*rows);
  } else if (static_cast<std::uint64_t>(header_row) > rows->size()) {
    return util::Failf("excel: headerRow {} exceeds the {} rows in sheet {}", header_row,
                       rows->size(), util::Quote(sheet));
  } else {
    header_index = static_cast<std::size_t>(header_row - 1);
  }
  const std::vector<std::string> header = std::move((*rows)[header_index]);
  const std::size_t data_rows = rows->size() - header_index - 1;
  // Short and empty rows are widened to the header, so the records may hold far more cells
  // than the sheet did.
  if (!header.empty() && data_rows > limits.max_cells / header.size()) {
    return util::Failf("excel: sheet {}: {} data rows of {} columns exceed the limit of {} cells",
                       util::Quote(sheet), data_rows, header.size(), limits.max_cells);
  }
  // A header of distinct names (the usual case) lets each row become its record's values as it
  // is, cut or widened to the header, the records sharing one layout of the names. A repeated
  // name is one column, in its first place, holding the value of its last position.
  const model::Shape shape(header);
  std::vector<Record> records;
  records.reserve(data_rows);
  for (std::size_t i = header_index + 1; i < rows->size(); ++i) {
    std::vector<std::string> row = std::move((*rows)[i]);
    if (shape.Distinct()) {
      row.resize(header.size());
      records.emplace_back(shape.SharedLayout(), std::move(row));
      continue;
    }
    records.push_back(shape.Make(row));
  }
  if (records.empty()) {
    return util::Failf("excel: sheet {} has a header but no data rows", util::Quote(sheet));
  }
  return records;
}

}  // namespace

util::Result<ReadSummary> ExcelReader::Read(std::string_view input, RecordHandler& each) const {
  auto records = Recover("excel: recovered from parser panic (malformed workbook?): ",
                         [&] { return readExcel(input, header_row_, limits_, sheet_); });
  if (!records) return util::Fail(records.error());
  return HandOver(*records, each);
}

std::shared_ptr<const Reader> ExcelReader::Configured(const model::Schema& source) const {
  return std::make_shared<ExcelReader>(source.header_row, limits_,
                                       SheetChoice{source.sheet_name, source.sheet_position});
}

}  // namespace corvane::format
