// PDFReader: the source reader of the format "pdf". Reads a lab report's text layer and returns
// one record per analyte row, through a named layout template, a lab's own template file, or the
// generic detector.
//
// The reader holds its template name, loading a built-in template afresh on every Read, and
// what the spec's source adds (its template file decoded, the detector's vocabulary with extra
// header words), made once when it is configured and only read after: one configured reader is
// shared by all workers and called concurrently.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.h"

namespace corvane::format {
namespace pdf {
struct sourceLayout;
}  // namespace pdf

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

  // A reader with the source's pdfTemplate, or with the template of its pdfTemplateFile
  // (decoded from the bytes read with the spec; when they do not make a valid template, every
  // Read fails with the template's message), and with its pdfColumnAliases.
  std::shared_ptr<const Reader> Configured(const model::Schema& source) const override;

  const std::string& Template() const { return template_; }

 private:
  std::string template_;
  // What the source's pdfTemplateFile and pdfColumnAliases make; null when it has neither.
  std::shared_ptr<const pdf::sourceLayout> layout_;
};

}  // namespace corvane::format
