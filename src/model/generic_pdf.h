// What a spec may say to the PDF reader's generic table detector: the template names that select
// it and the columns it produces. Validation checks the source keys that tune the detector
// against these lists, and the detector answers to the same lists, so they are stated once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::model {

// True for auto, generic and auto-detect, after trimming white space and lower-casing.
bool IsGenericPdfTemplate(std::string_view name);

// The only table columns the detector produces, in this order: Analyte, Result, Cutoff,
// Reference Range, Flag, Units.
const std::vector<std::string>& GenericPdfColumns();

}  // namespace corvane::model
