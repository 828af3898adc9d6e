// Making ExcelWriterOptions from an output's "target.excel". A column that infers cell types
// and has a dateLayout gets the spreadsheet number format of that layout and a function from a
// value to its date serial number; a value the layout does not read, or reads but would not
// write back the same way, gives no serial and stays a text cell.
//
// Tested by tests/format/xlsx/excel_writer_test.cc.
#include <memory>

#include "format/xlsx/excel.h"
#include "format/xlsx/number_format.h"
#include "transform/datelayout.h"
#include "util/quote.h"

namespace corvane::format {

namespace {

// A date column's cells, from its layout; nullopt when no spreadsheet format shows it.
std::optional<ExcelDateColumn> dateColumn(const std::string& layout_text) {
  auto layout = std::make_shared<const transform::DateLayout>(layout_text);
  std::optional<std::string> code = layout->SpreadsheetCode();
  if (!code) return std::nullopt;
  ExcelDateColumn column;
  column.number_format = std::move(*code);
  column.serial = [layout](std::string_view value) -> std::optional<double> {
    auto m = layout->Parse(value);
    if (!m || layout->Format(*m) != value) return std::nullopt;
    return xlsx::DateSerial(m->year, m->month, m->day, m->hour, m->minute, m->second,
                            m->nanosecond);
  };
  return column;
}

}  // namespace

util::Result<ExcelWriterOptions> ExcelOptionsFor(const model::Output& output) {
  ExcelWriterOptions options;
  const model::Schema& target = output.target;
  if (!target.excel) return options;
  options.styled = target.excel->styled;
  options.infer_types = target.excel->cell_types == "infer";
  if (!options.infer_types) return options;
  for (const model::Column& column : target.columns) {
    if (column.date_layout.empty()) {
      options.dates.emplace_back();
      continue;
    }
    std::optional<ExcelDateColumn> dates = dateColumn(column.date_layout);
    if (!dates) {
      return util::Failf("excel: column {}: dateLayout {} has no spreadsheet date format",
                         util::Quote(column.name), util::Quote(column.date_layout));
    }
    options.dates.push_back(std::move(dates));
  }
  return options;
}

}  // namespace corvane::format
