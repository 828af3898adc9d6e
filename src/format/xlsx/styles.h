// The number formats of a workbook's cell styles: a cell's s attribute indexes the cellXfs
// list, whose numFmtId is a built-in format or one of the codes the styles part defines.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "format/xlsx/number_format.h"
#include "format/xlsx/package.h"
#include "util/error.h"

namespace corvane::format::xlsx {

class Styles {
 public:
  Styles() : formats_(1, NumberFormat::General()) {}

  // The number format of cell style `index`; General for styles the workbook lacks.
  const NumberFormat& Format(std::size_t index) const {
    return index < xf_format_.size() ? formats_[xf_format_[index]] : formats_[0];
  }
  bool IsGeneral(std::size_t index) const {
    return index >= xf_format_.size() || xf_format_[index] == 0;
  }

 private:
  friend util::Result<Styles> ReadStyles(const Package&, std::string_view);
  std::vector<std::uint32_t> xf_format_;  // per cell style: index into formats_
  std::vector<NumberFormat> formats_;     // [0] is General
};

// Reads the styles part `name`. Errors: the part's.
util::Result<Styles> ReadStyles(const Package& package, std::string_view name);

}  // namespace corvane::format::xlsx
