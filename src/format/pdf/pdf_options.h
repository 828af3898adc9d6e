// The optional settings of the branded PDF report (an output's "target.pdf"), in the form the
// report writer uses: the lab's letterhead picture decoded, its colour parsed, the page set up.
// Default options draw the report exactly as the writer does without settings.
//
// Options are made once per output before any input is read; afterwards they are read-only and
// workers share them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/pdf/pdf_layout.h"
#include "model/spec.h"
#include "util/error.h"

namespace corvane::format {

struct PdfOptions {
  std::shared_ptr<const pdf::layout::Image> letterhead_image;  // null: the program's own logo
  std::vector<std::string> letterhead_lines;              // beside the picture, at the right
  std::optional<pdf::layout::Color> brand_color;               // null: the program's red
  bool page_header = false;  // the table's header row at the top of every page it continues on
  // Present: every page ends with this line (tokens substituted), the output's name and
  // "Page N of M".
  std::optional<std::string> page_footer;
  std::string output_name;
  bool fit = false;  // column widths from the content instead of the grid
  pdf::layout::PageSetup page;
  std::optional<model::PdfFlags> flags;
};

// The options of `output`'s "target.pdf" (default options when it has none). `image` holds the
// bytes of its letterheadImage file when one is set. Errors: "pdf: letterheadImage %q is
// neither a PNG nor a JPEG file", "pdf: letterheadImage %q: image: ..." for a picture that does
// not decode.
util::Result<PdfOptions> PdfOptionsFor(const model::Output& output, std::string_view image);

}  // namespace corvane::format
