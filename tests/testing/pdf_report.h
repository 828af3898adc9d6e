// Lab reports drawn by our own PDF writer, for tests that read a report of a known layout: a
// table whose header is `columns` and whose rows are `rows`, cells in column order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "format/pdf/pdf_writer.h"
#include "model/record.h"

namespace corvane::testpdf {

inline std::string report(const std::vector<std::string>& columns,
                          const std::vector<std::vector<std::string>>& rows) {
  std::vector<model::Record> records;
  for (const std::vector<std::string>& cells : rows) {
    model::Record r;
    for (std::size_t c = 0; c < columns.size() && c < cells.size(); ++c)
      r.Set(columns[c], cells[c]);
    records.push_back(std::move(r));
  }
  std::string pdf;
  if (auto st = format::PDFWriter().Write(pdf, records, columns, nullptr); !st) {
    ADD_FAILURE() << st.error().message();
  }
  return pdf;
}

}  // namespace corvane::testpdf
