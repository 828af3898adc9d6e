// ExcelWriter: records as a one-sheet workbook, header labels in row 1. By default every value
// is a text cell and the sheet has no styles. The options add the look people work with (bold
// frozen header, autofilter, widths from the content) and number and date cells; a value
// becomes a number or date cell only when our own number-format engine shows that cell as
// exactly the value's text, so a spreadsheet reads back what the record holds. Its reader is
// excel_reader.cc. Tested by tests/format/xlsx/excel_writer_test.cc.
#include <algorithm>

#include <fmt/format.h>

#include "format/encoder.h"
#include "format/recover.h"
#include "format/xlsx/cell_ref.h"
#include "format/xlsx/excel.h"
#include "format/xlsx/number_format.h"
#include "format/xlsx/workbook_writer.h"
#include "util/text.h"

namespace corvane::format {

namespace {

// Column widths in characters: room for the longest text of the column plus a little margin,
// within bounds that keep a sheet usable.
constexpr double kMinWidth = 6;
constexpr double kMaxWidth = 80;
constexpr double kWidthMargin = 2;
constexpr double kBoldWidening = 1.1;

// A date column ready for one workbook: its style and compiled number format.
struct DateCells {
  const ExcelDateColumn* column = nullptr;
  int style = 0;
  xlsx::NumberFormat format;
};

// How one value is stored: as a number or date cell when that shows exactly as the text.
xlsx::Cell typedCell(std::string_view value, const DateCells* date, std::string& serial_text) {
  if (value.empty()) return xlsx::Cell{value};
  if (xlsx::GeneralShowsAsStored(value)) return xlsx::Cell{value, xlsx::CellType::kNumber};
  if (date != nullptr) {
    if (std::optional<double> serial = date->column->serial(value)) {
      if (date->format.Format(*serial, false) == value) {
        serial_text = fmt::format("{}", *serial);
        return xlsx::Cell{serial_text, xlsx::CellType::kNumber, date->style};
      }
    }
  }
  return xlsx::Cell{value};
}

double widthOf(std::string_view text) { return static_cast<double>(util::RuneCount(text)); }

util::Status writeExcel(std::string& out, const std::vector<Record>& records,
                        const std::vector<std::string>& columns,
                        const std::vector<std::string>* headers,
                        const ExcelWriterOptions& options) {
  if (columns.empty()) return util::Fail("excel: no columns to write");
  if (headers != nullptr && headers->size() != columns.size()) {
    return util::Failf("excel: headers length {} does not match columns length {}",
                       headers->size(), columns.size());
  }
  xlsx::WorkbookWriter workbook;
  const std::vector<std::string>& labels = headers != nullptr ? *headers : columns;

  std::vector<DateCells> dates(columns.size());
  if (options.infer_types) {
    for (std::size_t j = 0; j < columns.size() && j < options.dates.size(); ++j) {
      if (!options.dates[j] || !options.dates[j]->serial) continue;
      dates[j].column = &*options.dates[j];
      dates[j].style = workbook.AddStyle(false, dates[j].column->number_format);
      dates[j].format = xlsx::NumberFormat::Parse(dates[j].column->number_format);
    }
  }
  const int header_style = options.styled ? workbook.AddStyle(true, "") : 0;
  std::vector<double> widths(columns.size());
  std::vector<xlsx::Cell> cells(columns.size());
  for (std::size_t j = 0; j < columns.size(); ++j) {
    cells[j] = xlsx::Cell{labels[j], xlsx::CellType::kText, header_style};
    widths[j] = widthOf(labels[j]) * kBoldWidening;
  }
  if (auto st = workbook.WriteCells("A1", cells); !st) {
    return WrapFail(st.error(), "excel: writing header: ");
  }
  std::vector<std::string> serials(columns.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto cell = xlsx::CellName(1, static_cast<int>(std::min<std::size_t>(i + 2, 1u << 30)));
    if (!cell) return WrapFail(cell.error(), fmt::format("excel: row {} cell name: ", i + 1));
    for (std::size_t j = 0; j < columns.size(); ++j) {
      const std::string_view value = records[i].GetOr(columns[j]);
      cells[j] = options.infer_types
                     ? typedCell(value, dates[j].column ? &dates[j] : nullptr, serials[j])
                     : xlsx::Cell{value};
      if (options.styled) widths[j] = std::max(widths[j], widthOf(value));
    }
    if (auto st = workbook.WriteCells(*cell, cells); !st) {
      return WrapFail(st.error(), fmt::format("excel: writing row {}: ", i + 1));
    }
  }
  if (options.styled) {
    xlsx::SheetLook look;
    for (double& w : widths) w = std::clamp(w + kWidthMargin, kMinWidth, kMaxWidth);
    look.column_widths = std::move(widths);
    look.freeze_first_row = true;
    look.autofilter = true;
    workbook.SetLook(std::move(look));
  }
  if (auto st = workbook.Serialize(out); !st) {
    return WrapFail(st.error(), "excel: writing workbook: ");
  }
  return util::Ok();
}

}  // namespace

util::Result<std::unique_ptr<const OutputEncoder>> ExcelWriter::NewEncoder(
    const model::Output& out) const {
  if (!out.target.excel) return Writer::NewEncoder(out);
  auto options = ExcelOptionsFor(out);
  if (!options) return util::Fail(options.error());
  const auto configured = std::make_shared<const ExcelWriter>(std::move(*options));
  return configured->Writer::NewEncoder(out);
}

util::Status ExcelWriter::Write(std::string& out, const std::vector<Record>& records,
                                const std::vector<std::string>& columns,
                                const std::vector<std::string>* headers) const {
  return Recover("excel: recovered from writer panic: ",
                 [&] { return writeExcel(out, records, columns, headers, options_); });
}

}  // namespace corvane::format
