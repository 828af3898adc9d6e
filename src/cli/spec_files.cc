// Tested by tests/cli/check_cmd_test.cc and tests/e2e/outputs_test.cc.
#include "cli/spec_files.h"

#include <filesystem>

#include "format/pdf/pdf_templates.h"
#include "runner/fileio.h"
#include "util/quote.h"

namespace corvane::cli {

namespace {

// The bytes of the file at `name`, a relative name counting from `dir`.
util::Result<std::string> readBeside(const std::filesystem::path& dir, const std::string& name) {
  const std::filesystem::path file(name);
  return runner::readFile(file.is_absolute() ? file.string() : (dir / file).string());
}

}  // namespace

util::Status ReadSpecFiles(model::Spec& spec, const std::string& spec_path) {
  const std::filesystem::path dir = std::filesystem::path(spec_path).parent_path();
  for (model::Output& out : spec.outputs) {
    if (!out.target.pdf || out.target.pdf->letterhead_image.empty()) continue;
    model::PdfTarget& pdf = *out.target.pdf;
    auto bytes = readBeside(dir, pdf.letterhead_image);
    if (!bytes) {
      return util::WrapFail(bytes.error(),
                            fmt::format("spec: output[{}].target.pdf.letterheadImage {}: ",
                                        util::Quote(out.name), util::Quote(pdf.letterhead_image)));
    }
    pdf.letterhead_image_data = std::move(*bytes);
  }
  model::Schema& source = spec.source;
  if (!source.pdf_template_file.empty()) {
    auto bytes = readBeside(dir, source.pdf_template_file);
    if (!bytes) {
      return util::WrapFail(bytes.error(), fmt::format("spec: source.pdfTemplateFile {}: ",
                                                       util::Quote(source.pdf_template_file)));
    }
    // The reader decodes the bytes again when it is configured; decoding here stops a run
    // whose template is unusable before it reads anything.
    if (auto tmpl = format::pdf::parseTemplate(*bytes, source.pdf_template_file); !tmpl) {
      return util::WrapFail(tmpl.error(), "spec: source.pdfTemplateFile: ");
    }
    source.pdf_template_file_data = std::move(*bytes);
  }
  return util::Ok();
}

}  // namespace corvane::cli
