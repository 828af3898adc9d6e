// The branded PDF report: a letterhead with the program's logo and a red rule, the output's
// preamble lines, its table (one table, or one per section with a red title) and its footer
// lines, laid out on A4 pages by the document builder of pdf_layout.h. PdfOptions (the
// output's target settings) replace the logo and colour with the lab's own, fit the columns to
// their content, repeat the header row and end every page with a footer.
//
// Both entry points build their document from nothing on every call and keep no state, so
// workers call them at once; the logo and fonts they share are read-only.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.h"
#include "format/pdf/pdf_options.h"
#include "model/spec.h"
#include "util/error.h"

namespace corvane::format {

// Appends the PDF report of `records` to `out`, or nothing on failure. `headers` (nullptr: the
// column names) label the table's columns; `section` (nullptr: one flat table) splits it into
// groups; `preamble`, `footer` and `captured` give the text above and below the table, rendered
// at `now`; `options` shape the report (the defaults give the fixed branded layout).
// Messages: "pdf: no columns to write", "pdf: headers length %d does not match columns length
// %d", "pdf: generate: %w", "pdf: write: %w", and "pdf: recovered from writer panic: %v" for a
// fault met while laying the document out.
util::Status WritePDF(std::string& out, const std::vector<Record>& records,
                      const std::vector<std::string>& columns,
                      const std::vector<std::string>* headers, const model::Section* section,
                      const std::vector<model::PreambleElement>& preamble,
                      const model::Footer* footer, const CapturedMatter& captured,
                      const std::tm& now, const PdfOptions& options = PdfOptions());

// The registry's "pdf" writer. Write gives the letterhead and flat table, without section,
// preamble or footer; its encoders give the whole report through WritePDF.
class PDFWriter final : public Writer {
 public:
  std::string_view Format() const override { return "pdf"; }
  util::Status Write(std::string& out, const std::vector<Record>& records,
                     const std::vector<std::string>& columns,
                     const std::vector<std::string>* headers) const override;
  // Its encoders draw with PdfOptionsFor's options and fail with its errors.
  util::Result<std::unique_ptr<const OutputEncoder>> NewEncoder(
      const model::Output& out) const override;
};

}  // namespace corvane::format
