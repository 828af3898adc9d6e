// ExcelWriter: records as a one-sheet workbook of text cells, header labels in row 1. Its
// reader is excel_reader.cc. Tested by tests/format/xlsx/excel_writer_test.cc.
#include "format/recover.h"
#include "format/xlsx/cell_ref.h"
#include "format/xlsx/excel.h"
#include "format/xlsx/workbook_writer.h"

namespace corvane::format {

namespace {

util::Status writeExcel(std::string& out, const std::vector<Record>& records,
                        const std::vector<std::string>& columns,
                        const std::vector<std::string>* headers) {
  if (columns.empty()) return util::Fail("excel: no columns to write");
  if (headers != nullptr && headers->size() != columns.size()) {
    return util::Failf("excel: headers length {} does not match columns length {}",
                       headers->size(), columns.size());
  }
  xlsx::WorkbookWriter workbook;
  const std::vector<std::string>& labels = headers != nullptr ? *headers : columns;
  std::vector<std::string_view> values(labels.begin(), labels.end());
  if (auto st = workbook.WriteRow("A1", values); !st) {
    return WrapFail(st.error(), "excel: writing header: ");
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto cell = xlsx::CellName(1, static_cast<int>(std::min<std::size_t>(i + 2, 1u << 30)));
    if (!cell) return WrapFail(cell.error(), fmt::format("excel: row {} cell name: ", i + 1));
    for (std::size_t j = 0; j < columns.size(); ++j) values[j] = records[i].GetOr(columns[j]);
    if (auto st = workbook.WriteRow(*cell, values); !st) {
      return WrapFail(st.error(), fmt::format("excel: writing row {}: ", i + 1));
    }
  }
  if (auto st = workbook.Serialize(out); !st) {
    return WrapFail(st.error(), "excel: writing workbook: ");
  }
  return util::Ok();
}

}  // namespace

util::Status ExcelWriter::Write(std::string& out, const std::vector<Record>& records,
                                const std::vector<std::string>& columns,
                                const std::vector<std::string>* headers) const {
  return Recover("excel: recovered from writer panic: ",
                 [&] { return writeExcel(out, records, columns, headers); });
}

}  // namespace corvane::format
