// Making PdfOptions from an output's target settings. The letterhead picture's kind is taken
// from its first bytes, not from its file name, so a JPEG named ".png" still works and a text
// file named ".png" is refused with a clear message.
//
// Tested by tests/format/pdf/pdf_options_test.cc.
#include "format/pdf/pdf_options.h"

#include <utility>

#include "util/quote.h"

namespace corvane::format {

namespace {

namespace layout = pdf::layout;

constexpr double kLetterWidthMM = 215.9;
constexpr double kLetterHeightMM = 279.4;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// "#RRGGBB", already checked when the spec was loaded.
layout::Color parseColor(std::string_view hex) {
  auto channel = [&](std::size_t at) {
    return static_cast<std::uint8_t>(hexDigit(hex[at]) * 16 + hexDigit(hex[at + 1]));
  };
  return layout::Color{channel(1), channel(3), channel(5)};
}

std::string_view imageKind(std::string_view bytes) {
  if (bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "png";
  if (bytes.starts_with("\xFF\xD8\xFF")) return "jpeg";
  return "";
}

}  // namespace

util::Result<PdfOptions> PdfOptionsFor(const model::Output& output, std::string_view image) {
  PdfOptions options;
  options.output_name = output.name;
  if (!output.target.pdf) return options;
  const model::PdfTarget& t = *output.target.pdf;
  if (!t.letterhead_image.empty()) {
    const std::string_view kind = imageKind(image);
    if (kind.empty()) {
      return util::Failf("pdf: letterheadImage {} is neither a PNG nor a JPEG file",
                         util::Quote(t.letterhead_image));
    }
    auto decoded = layout::Image::FromBytes(image, kind);
    if (!decoded) {
      return util::WrapFail(decoded.error(), fmt::format("pdf: letterheadImage {}: ",
                                                         util::Quote(t.letterhead_image)));
    }
    options.letterhead_image = std::move(*decoded);
  }
  options.letterhead_lines = t.letterhead_lines;
  if (!t.brand_color.empty()) options.brand_color = parseColor(t.brand_color);
  options.page_header = t.page_header;
  options.page_footer = t.page_footer;
  options.fit = t.layout == "fit";
  if (t.page_size == "Letter") {
    options.page.width_mm = kLetterWidthMM;
    options.page.height_mm = kLetterHeightMM;
  }
  if (t.orientation == "landscape") std::swap(options.page.width_mm, options.page.height_mm);
  options.flags = t.flags;
  return options;
}

}  // namespace corvane::format
