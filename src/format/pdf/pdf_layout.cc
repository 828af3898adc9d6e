// The PDF document builder: places rows top to bottom on pages (A4 by default) and draws them
// straight into a cairo PDF surface that writes into memory; with a page footer, each page's
// rows are kept and drawn when the document is generated, once the number of pages is known.
//
// Each row is measured first: column widths from the grid (a row wider than 12 grid columns is
// scaled down to the page width), text shaped and wrapped to its cell, pictures scaled to their
// cell. The row's height is its fixed height, or its tallest cell when content-sized (a fixed
// row grows rather than let its text run into the next row). When the row does not fit below
// the previous one a new page starts; a row taller than a whole page is drawn in slices, page
// after page, each cut between two text lines, so no text is lost.
//
// Tested by tests/format/pdf/pdf_layout_test.cc.
#include "format/pdf/pdf_layout.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>

#include "format/pdf/pdf_layout_text.h"

namespace corvane::format::pdf::layout {
namespace {

constexpr double kPointsPerMM = 72.0 / 25.4;
constexpr double pt(double mm) { return mm * kPointsPerMM; }

// Distance between baselines, as a multiple of the font size.
constexpr double kLineSpacing = 1.2;
// Text keeps kCellGapMM from its cell's right edge, so neighbouring cells never touch, or this
// share of the cell width for narrow cells.
constexpr double kCellGapShare = 0.15;

// The page footer: a rule this far below the content and this thick, the text line below it.
constexpr double kFooterRuleGapMM = 4;
constexpr double kFooterRuleMM = 0.3;
constexpr double kFooterTextGapMM = 1;

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length);

}  // namespace

// ---- Columns and rows ----

Col Col::Empty(int size) {
  Col c;
  c.size_ = size;
  return c;
}

Col Col::Text(int size, std::string text, TextProps props) {
  Col c;
  c.kind_ = Kind::kText;
  c.size_ = size;
  c.text_ = std::move(text);
  c.text_props_ = props;
  return c;
}

Col Col::Picture(int size, std::shared_ptr<const Image> image, ImageProps props) {
  Col c;
  c.kind_ = image ? Kind::kImage : Kind::kEmpty;
  c.size_ = size;
  c.image_ = std::move(image);
  c.image_props_ = props;
  return c;
}

Col& Col::WithBackground(Color color) {
  has_background_ = true;
  background_ = color;
  return *this;
}

Col& Col::WithWidth(double points) {
  width_ = points;
  return *this;
}

Row FixedRow(double height_mm, std::vector<Col> cols) {
  return Row{false, height_mm, std::move(cols)};
}

Row ContentRow(std::vector<Col> cols) { return Row{true, 0.0, std::move(cols)}; }

Row TextRow(double height_mm, std::string text, TextProps props) {
  std::vector<Col> cols;
  cols.push_back(Col::Text(kGridColumns, std::move(text), props));
  return FixedRow(height_mm, std::move(cols));
}

// ---- Document ----

// A column measured for drawing; lengths in points.
struct Document::Cell {
  double x = 0;
  double width = 0;
  double height = 0;
  // Text.
  const SharedFont* font = nullptr;
  ShapedText text;
  std::vector<TextLine> lines;
  double scale = 0;  // points per font unit
  double top = 0;
  double room = 0;  // width available to the text
  double line_height = 0;
  double baseline = 0;  // from a line's top
  // Picture.
  double image_width = 0;
  double image_height = 0;
};

// A row and its measured cells, kept for drawing later.
struct Document::Measured {
  Row row;
  std::vector<Cell> cells;
};

// The part [from, to) of a kept row, drawn with its top at `origin`.
struct Document::Slice {
  std::shared_ptr<const Measured> row;
  double origin;
  double from;
  double to;
};

Document::Document(PageSetup page)
    : page_width_(pt(page.width_mm)),
      page_height_(pt(page.height_mm)),
      content_left_(pt(page.margin_left_mm)),
      content_width_(pt(page.width_mm - page.margin_left_mm - page.margin_right_mm)),
      content_top_(pt(page.margin_top_mm)),
      content_bottom_(pt(page.height_mm - page.margin_bottom_mm)) {
  y_ = content_top_;
  surface_ =
      cairo_pdf_surface_create_for_stream(appendBytes, &bytes_, page_width_, page_height_);
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "corvane");
  cr_ = cairo_create(surface_);
}

Document::~Document() {
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  for (const FontKey& f : fonts_) cairo_scaled_font_destroy(f.font);
}

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::string*>(closure);
  try {
    bytes->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void Document::AddRow(double height_mm, std::vector<Col> cols) {
  place(FixedRow(height_mm, std::move(cols)));
}

void Document::AddContentRow(std::vector<Col> cols) { place(ContentRow(std::move(cols))); }

void Document::AddRows(std::vector<Row> rows) {
  for (const Row& row : rows) place(row);
}

void Document::SetPageFooter(PageFooter footer) {
  footer_ = std::move(footer);
  if (pages_content_.empty()) pages_content_.resize(static_cast<std::size_t>(pages_));
}

bool Document::measure(const Row& row, std::vector<Cell>& cells, double& height) {
  int total = 0;
  for (const Col& col : row.cols) {
    if (col.width_ <= 0) total += std::max(col.size_, 0);
  }
  const double unit = content_width_ / std::max(total, kGridColumns);

  cells.assign(row.cols.size(), Cell{});
  double x = content_left_;
  height = row.content_sized ? 0.0 : pt(std::max(row.height_mm, 0.0));
  for (std::size_t i = 0; i < row.cols.size(); ++i) {
    const Col& col = row.cols[i];
    Cell& cell = cells[i];
    cell.x = x;
    cell.width = col.width_ > 0 ? col.width_ : unit * std::max(col.size_, 0);
    x += cell.width;
    if (col.kind_ == Col::Kind::kText) {
      auto font = FontFor(col.text_props_.style);
      if (!font) {
        setup_error_ = font.error().message();
        return false;
      }
      const TextProps& p = col.text_props_;
      const FontMetrics& m = (*font)->metrics;
      const double size = p.size > 0 ? p.size : 10.0;
      cell.font = *font;
      cell.scale = size / m.units_per_em;
      cell.top = pt(p.top);
      cell.line_height = size * kLineSpacing;
      const double glyph_box = (m.ascender + m.descender) * cell.scale;
      cell.baseline = (cell.line_height - glyph_box) / 2 + m.ascender * cell.scale;
      cell.room = cell.width - std::min(pt(kCellGapMM), cell.width * kCellGapShare);
      cell.text = Shape(col.text_, m);
      cell.lines = Wrap(cell.text, m, static_cast<std::int64_t>(std::floor(cell.room / cell.scale)),
                        p.break_line);
      cell.height = cell.top + cell.lines.size() * cell.line_height + pt(p.bottom);
    } else if (col.kind_ == Col::Kind::kImage) {
      cell.image_width = cell.width * std::max(col.image_props_.percent, 0.0) / 100.0;
      cell.image_height = cell.image_width * col.image_->height() / col.image_->width();
      const double max_height = pt(col.image_props_.max_height_mm);
      if (max_height > 0 && cell.image_height > max_height) {
        cell.image_height = max_height;
        cell.image_width = max_height * col.image_->width() / col.image_->height();
      }
      cell.height = cell.image_height;
    }
    height = std::max(height, cell.height);
  }
  return true;
}

void Document::place(const Row& row) {
  if (finished_ || !setup_error_.empty()) return;

  std::vector<Cell> measured;
  double height = 0;
  if (!measure(row, measured, height)) return;
  // With a page footer the row is kept until the document is generated.
  std::shared_ptr<Measured> kept;
  if (footer_) kept = std::make_shared<Measured>(Measured{row, std::move(measured)});
  const std::vector<Cell>& cells = kept ? kept->cells : measured;
  auto emit = [&](double origin, double from, double to) {
    if (kept) {
      pages_content_.back().push_back(Slice{kept, origin, from, to});
    } else {
      drawSlice(row, cells, origin, from, to);
    }
  };

  if (y_ + height > content_bottom_ && y_ > content_top_) newPage();
  double from = 0;
  for (;;) {
    const double to = from + (content_bottom_ - y_);
    if (to >= height) {
      emit(y_ - from, from, height);
      y_ += height - from;
      return;
    }
    // Taller than what is left of a fresh page: cut above the first line that crosses `to`.
    double cut = to;
    for (const Cell& cell : cells) {
      for (std::size_t i = 0; i < cell.lines.size(); ++i) {
        const double line_top = cell.top + i * cell.line_height;
        if (line_top + cell.line_height > to) {
          if (line_top > from) cut = std::min(cut, line_top);
          break;
        }
      }
    }
    emit(y_ - from, from, cut);
    from = cut;
    newPage();
  }
}

void Document::KeepTogether(const std::vector<Row>& rows) {
  if (finished_ || !setup_error_.empty()) return;
  double total = 0;
  std::vector<Cell> cells;
  for (const Row& row : rows) {
    double height = 0;
    if (!measure(row, cells, height)) return;
    total += height;
  }
  if (y_ + total > content_bottom_ && y_ > content_top_) newPage();
}

void Document::drawSlice(const Row& row, const std::vector<Cell>& cells, double origin,
                         double from, double to) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Col& col = row.cols[i];
    const Cell& cell = cells[i];
    if (col.has_background_ && cell.width > 0 && to > from) {
      flushText();
      setColor(col.background_);
      cairo_rectangle(cr_, cell.x, origin + from, cell.width, to - from);
      cairo_fill(cr_);
    }
    if (col.kind_ == Col::Kind::kText) {
      queueText(cell, col.text_props_, origin, from, to);
    } else if (col.kind_ == Col::Kind::kImage && from == 0 && cell.image_width > 0) {
      flushText();
      const Image& image = col.image_->scaledTo(
          static_cast<int>(std::lround(cell.image_width / 72 * Image::kImageDPI)),
          static_cast<int>(std::lround(cell.image_height / 72 * Image::kImageDPI)));
      cairo_surface_t* source = cairo_image_surface_create_for_data(
          const_cast<unsigned char*>(image.pixels_.data()),
          image.alpha_ ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, image.width_, image.height_,
          image.stride_);
      cairo_save(cr_);
      cairo_rectangle(cr_, cell.x, origin, cell.image_width, std::min(cell.image_height, to));
      cairo_clip(cr_);
      cairo_translate(cr_, cell.x, origin);
      cairo_scale(cr_, cell.image_width / image.width_, cell.image_height / image.height_);
      cairo_set_source_surface(cr_, source, 0, 0);
      cairo_paint(cr_);
      cairo_restore(cr_);
      cairo_surface_destroy(source);
    }
  }
}

// Text is queued and drawn in runs of one font and colour: one library call per run instead of
// one per line is most of the builder's speed.
void Document::queueText(const Cell& cell, const TextProps& props, double origin, double from,
                         double to) {
  const double size = cell.scale * cell.font->metrics.units_per_em;
  if (!run_glyphs_.empty() &&
      (run_style_ != props.style || run_size_ != size || !(run_color_ == props.color))) {
    flushText();
  }
  run_style_ = props.style;
  run_size_ = size;
  run_color_ = props.color;

  const std::vector<ShapedGlyph>& glyphs = cell.text.glyphs;
  for (std::size_t i = 0; i < cell.lines.size(); ++i) {
    const double line_top = cell.top + i * cell.line_height;
    if (line_top < from) continue;
    if (line_top >= to) break;
    const TextLine& line = cell.lines[i];
    const double baseline = origin + line_top + cell.baseline;
    double pen = cell.x;
    if (props.align != Align::kLeft) {
      const double spare = std::max(cell.room - line.width * cell.scale, 0.0);
      pen += props.align == Align::kRight ? spare : spare / 2;
    }
    if (line.begin < line.end) {
      const std::uint32_t first = glyphs[line.begin].byte;
      const ShapedGlyph& last = glyphs[line.end - 1];
      run_text_.append(cell.text.utf8, first, last.byte + last.length - first);
    }
    for (std::uint32_t g = line.begin; g < line.end; ++g) {
      run_glyphs_.push_back({glyphs[g].glyph, pen, baseline});
      run_clusters_.push_back({glyphs[g].length, 1});
      pen += glyphs[g].advance * cell.scale;
    }
    if (line.dash) {
      run_glyphs_.push_back({cell.font->metrics.GlyphOf('-'), pen, baseline});
      run_clusters_.push_back({1, 1});
      run_text_.push_back('-');
    }
  }
}

void Document::flushText() {
  if (run_glyphs_.empty()) return;
  setColor(run_color_);
  setFont(run_style_, run_size_);
  cairo_show_text_glyphs(cr_, run_text_.data(), static_cast<int>(run_text_.size()),
                         run_glyphs_.data(), static_cast<int>(run_glyphs_.size()),
                         run_clusters_.data(), static_cast<int>(run_clusters_.size()),
                         static_cast<cairo_text_cluster_flags_t>(0));
  run_glyphs_.clear();
  run_clusters_.clear();
  run_text_.clear();
}

void Document::newPage() {
  if (footer_) {
    pages_content_.emplace_back();
  } else {
    flushText();
    cairo_show_page(cr_);
  }
  ++pages_;
  y_ = content_top_;
  if (!page_head_.empty() && !placing_head_) {
    placing_head_ = true;
    for (const Row& row : page_head_) place(row);
    placing_head_ = false;
  }
}

void Document::drawPageFooter(int page, int pages) {
  const PageFooter& f = *footer_;
  std::vector<Col> rule_cols;
  rule_cols.push_back(Col::Empty(kGridColumns).WithBackground(f.rule));
  const Row rule = FixedRow(kFooterRuleMM, std::move(rule_cols));
  TextProps right_props = f.props;
  right_props.align = Align::kRight;
  std::vector<Col> text_cols;
  text_cols.push_back(Col::Text(7, f.left, f.props));
  text_cols.push_back(Col::Text(5, f.right ? f.right(page, pages) : "", right_props));
  const Row text = ContentRow(std::move(text_cols));
  double y = content_bottom_ + pt(kFooterRuleGapMM);
  for (const Row* row : {&rule, &text}) {
    std::vector<Cell> cells;
    double height = 0;
    if (!measure(*row, cells, height)) return;
    drawSlice(*row, cells, y, 0, height);
    y += height + pt(kFooterTextGapMM);
  }
}

void Document::setColor(Color color) {
  if (color_set_ && color == color_) return;
  cairo_set_source_rgb(cr_, color.red / 255.0, color.green / 255.0, color.blue / 255.0);
  color_ = color;
  color_set_ = true;
}

void Document::setFont(FontStyle style, double size) {
  cairo_scaled_font_t* font = nullptr;
  for (const FontKey& f : fonts_) {
    if (f.style == style && f.size == size) font = f.font;
  }
  if (font == nullptr) {
    auto shared = FontFor(style);
    if (!shared) return;  // already reported while measuring
    cairo_matrix_t font_matrix;
    cairo_matrix_t ctm;
    cairo_matrix_init_scale(&font_matrix, size, size);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    font = cairo_scaled_font_create((*shared)->face, &font_matrix, &ctm, options);
    cairo_font_options_destroy(options);
    fonts_.push_back({style, size, font});
  }
  if (font != current_font_) {
    cairo_set_scaled_font(cr_, font);
    current_font_ = font;
  }
}

util::Result<std::string> Document::Generate() {
  if (finished_) return util::Fail("document already generated");
  finished_ = true;
  if (!setup_error_.empty()) return util::Fail(setup_error_);
  if (footer_) {
    const int pages = static_cast<int>(pages_content_.size());
    for (int p = 0; p < pages; ++p) {
      if (p > 0) cairo_show_page(cr_);
      for (const Slice& slice : pages_content_[static_cast<std::size_t>(p)]) {
        drawSlice(slice.row->row, slice.row->cells, slice.origin, slice.from, slice.to);
      }
      drawPageFooter(p + 1, pages);
      flushText();
    }
    if (!setup_error_.empty()) return util::Fail(setup_error_);
  }
  flushText();
  cairo_status_t status = cairo_status(cr_);
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_surface_finish(surface_);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface_);
  if (status != CAIRO_STATUS_SUCCESS) return util::Fail(cairo_status_to_string(status));
  return std::move(bytes_);
}

}  // namespace corvane::format::pdf::layout

// ThreadSanitizer cannot see synchronisation inside libraries that were not built with it.
// cairo hands its contexts and patterns between threads through lock-free pools made of atomic
// operations, and creating a PDF surface reads the time zone under glibc's internal lock; both
// look like races to ThreadSanitizer although they are not. Programs that draw PDFs ignore
// reports whose stacks pass through libcairo.
#if defined(__SANITIZE_THREAD__)
#define CORVANE_PDF_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_PDF_TSAN 1
#endif
#endif
#ifdef CORVANE_PDF_TSAN
extern "C" const char* __tsan_default_suppressions() { return "race:libcairo.so.2\n"; }
#endif
