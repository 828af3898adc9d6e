// PDFReader: the source reader of the format "pdf". Reads a lab report's text layer and returns
// one record per analyte row, through a named layout template or the generic detector.
//
// The reader holds only its template name and loads the template afresh on every Read, so one
// configured reader is shared by all workers and called concurrently.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.h"

namespace corvane::format {

class PDFReader : public Reader {
 public:
  // `template_name` is the spec source's pdfTemplate as written: empty for omega, a generic
  // name (auto, generic, auto-detect) for the generic detector. Constructing the first reader
  // also prepares the PDF library's process-wide state, so build readers before starting
  // workers.
  explicit PDFReader(std::string template_name = "");

  std::string_view Format() const override { return "pdf"; }

  // The records of the document in `input`. Errors begin with "pdf: "; anything the PDF library
  // or the extraction throws becomes "pdf: recovered from parser panic (malformed PDF?): ..."
  // and never escapes.
  util::Result<ReadSummary> Read(std::string_view input, RecordHandler& each) const override;

  // A reader with the source's pdfTemplate.
  std::shared_ptr<const Reader> Configured(const model::Schema& source) const override;

  const std::string& Template() const { return template_; }

 private:
  std::string template_;
};

}  // namespace corvane::format
