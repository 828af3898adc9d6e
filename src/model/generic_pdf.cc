// Tested through tests/model/spec_validate_test.cc and tests/format/pdf/pdf_templates_test.cc.
#include "model/generic_pdf.h"

#include "util/text.h"

namespace corvane::model {

// " Auto-Detect " is accepted but "auto detect" is not, since only the ends are trimmed.
bool IsGenericPdfTemplate(std::string_view name) {
  const std::string lowered = util::ToLower(util::TrimSpace(name));
  return lowered == "auto" || lowered == "generic" || lowered == "auto-detect";
}

const std::vector<std::string>& GenericPdfColumns() {
  // Built on the first call, which C++ guards between threads; later calls return the same vector.
  static const std::vector<std::string> names = {"Analyte",         "Result", "Cutoff",
                                                 "Reference Range", "Flag",   "Units"};
  return names;
}

}  // namespace corvane::model
