// PDFReader: template loading, text-line extraction and table extraction behind the one fault
// boundary of PDF reading. Poppler reports most faults as return codes, which extractLines checks;
// whatever is still thrown (the library's own exceptions, allocation failures, a bounds-checked
// access in our code) while one document is read ends that document only.
//
// Tested by tests/format/pdf/pdf_reader_test.cc.
#include "format/pdf/pdf_reader.h"

#include <optional>

#include "format/pdf/pdf_detect.h"
#include "format/pdf/pdf_extract.h"
#include "format/pdf/pdf_lines.h"
#include "format/pdf/pdf_templates.h"
#include "format/recover.h"

namespace corvane::format {
namespace pdf {
namespace {

util::Result<std::vector<Record>> readDocument(const std::string& template_name,
                                               std::string_view input) {
  const bool generic = isGenericTemplate(template_name);
  std::optional<pdfTemplate> tmpl;
  if (!generic) {
    auto loaded = loadTemplate(template_name);
    if (!loaded) return util::Fail(loaded.error());
    tmpl = std::move(*loaded);
  }
  if (input.empty()) return util::Fail("pdf: empty input, not a PDF");
  auto lines = extractLines(input);
  if (!lines) return util::Fail(lines.error());
  if (!generic) return parseWithTemplate(*lines, *tmpl);
  if (lines->empty()) return util::Fail(errNoTextLayer);
  return parseGeneric(*lines);
}

}  // namespace
}  // namespace pdf

PDFReader::PDFReader(std::string template_name) : template_(std::move(template_name)) {}

util::Result<ReadSummary> PDFReader::Read(std::string_view input, RecordHandler& each) const {
  auto records = Recover("pdf: recovered from parser panic (malformed PDF?): ",
                         [&] { return pdf::readDocument(template_, input); }, "unknown fault");
  if (!records) return util::Fail(records.error());
  return HandOver(*records, each);
}

std::shared_ptr<const Reader> PDFReader::Configured(const model::Schema& source) const {
  // A run configures its source reader before its workers start, so the PDF library is set up
  // there, once, and only for runs that read PDFs (every registry holds a PDF reader).
  pdf::initExtractor();
  return std::make_shared<PDFReader>(source.pdf_template);
}

}  // namespace corvane::format
