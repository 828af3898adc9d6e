// Tested by tests/cli/check_cmd_test.cc and tests/e2e/outputs_test.cc.
#include "cli/spec_files.h"

#include <filesystem>

#include "runner/fileio.h"
#include "util/quote.h"

namespace corvane::cli {

util::Status ReadSpecFiles(model::Spec& spec, const std::string& spec_path) {
  const std::filesystem::path dir = std::filesystem::path(spec_path).parent_path();
  for (model::Output& out : spec.outputs) {
    if (!out.target.pdf || out.target.pdf->letterhead_image.empty()) continue;
    model::PdfTarget& pdf = *out.target.pdf;
    const std::filesystem::path image(pdf.letterhead_image);
    auto bytes = runner::readFile(image.is_absolute() ? image.string() : (dir / image).string());
    if (!bytes) {
      return util::WrapFail(bytes.error(),
                            fmt::format("spec: output[{}].target.pdf.letterheadImage {}: ",
                                        util::Quote(out.name), util::Quote(pdf.letterhead_image)));
    }
    pdf.letterhead_image_data = std::move(*bytes);
  }
  return util::Ok();
}

}  // namespace corvane::cli
