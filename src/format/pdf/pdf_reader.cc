// PDFReader: template loading (a built-in one by name, or the lab's own file decoded once at
// configuration), text-line extraction and table extraction behind the one fault boundary of PDF
// reading. Poppler reports most faults as return codes, which extractLines checks;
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
#include "util/quote.h"

namespace corvane::format {
namespace pdf {
namespace {

// The records of one document and what the reader warns about it.
struct document {
  std::vector<Record> records;
  std::vector<std::string> warnings;
};

}  // namespace

struct sourceLayout {
  std::optional<util::Result<pdfTemplate>> file_template;  // set when the source names a file
  vocabulary vocab;
};

namespace {

util::Result<document> readDocument(const std::string& template_name, const sourceLayout* layout,
                                    std::string_view input) {
  // The template that reads the document; none for the generic detector.
  const pdfTemplate* tmpl = nullptr;
  std::optional<pdfTemplate> loaded;
  if (layout != nullptr && layout->file_template) {
    if (!*layout->file_template) return util::Fail(layout->file_template->error());
    tmpl = &**layout->file_template;
  } else if (!isGenericTemplate(template_name)) {
    auto built_in = loadTemplate(template_name);
    if (!built_in) return util::Fail(built_in.error());
    loaded = std::move(*built_in);
    tmpl = &*loaded;
  }
  if (input.empty()) return util::Fail("pdf: empty input, not a PDF");
  auto lines = extractLines(input);
  if (!lines) return util::Fail(lines.error());
  document doc;
  if (tmpl != nullptr) {
    auto records = parseWithTemplate(*lines, *tmpl);
    if (!records) return util::Fail(records.error());
    doc.records = std::move(*records);
    return doc;
  }
  if (lines->empty()) return util::Fail(errNoTextLayer);
  auto tables = parseGeneric(*lines, layout != nullptr ? layout->vocab : genericVocab());
  if (!tables) return util::Fail(tables.error());
  doc.records = std::move(tables->records);
  if (tables->near_misses > 0) {
    doc.warnings.push_back(fmt::format(
        "pdf: {} line(s) under a table header looked like results but failed the row tests "
        "(first: {})",
        tables->near_misses, util::Quote(tables->first_near_miss)));
  }
  return doc;
}

}  // namespace
}  // namespace pdf

PDFReader::PDFReader(std::string template_name) : template_(std::move(template_name)) {}

util::Result<ReadSummary> PDFReader::Read(std::string_view input, RecordHandler& each) const {
  auto doc = Recover(
      "pdf: recovered from parser panic (malformed PDF?): ",
      [&] { return pdf::readDocument(template_, layout_.get(), input); }, "unknown fault");
  if (!doc) return util::Fail(doc.error());
  ReadSummary summary = HandOver(doc->records, each);
  summary.warnings = std::move(doc->warnings);
  return summary;
}

std::shared_ptr<const Reader> PDFReader::Configured(const model::Schema& source) const {
  // A run configures its source reader before its workers start, so the PDF library is set up
  // there, once, and only for runs that read PDFs (every registry holds a PDF reader).
  pdf::initExtractor();
  auto reader = std::make_shared<PDFReader>(source.pdf_template);
  if (!source.pdf_template_file.empty() || !source.pdf_column_aliases.empty()) {
    auto layout = std::make_shared<pdf::sourceLayout>();
    if (!source.pdf_template_file.empty()) {
      layout->file_template =
          pdf::parseTemplate(source.pdf_template_file_data, source.pdf_template_file);
    }
    layout->vocab = pdf::vocabWithAliases(source.pdf_column_aliases);
    reader->layout_ = std::move(layout);
  }
  return reader;
}

}  // namespace corvane::format
