// A small document builder for the PDF report writer: rows laid out one below the other on
// pages (A4 portrait unless set otherwise), each row split into columns of a 12-column grid or
// of exact widths, cells holding text, a picture, nothing, or a background colour. It offers
// exactly what the report writer asks for and no more.
//
// Page set-up by default: A4 portrait, margins 10 mm left, right and top and 20.0025 mm
// bottom; default text Liberation Sans (metric-compatible with Arial) 10 pt, normal, black. The
// fonts are built into the program, so output does not depend on the machine's fonts.
//
// On request the builder repeats rows at the head of every page it starts (a table's header
// row) and ends every page with a footer line that knows the page's number and the number of
// pages; for the latter it keeps the pages' content and draws it when the document is
// generated.
//
// Rows are either of a fixed height or as tall as their tallest cell. A row that does not fit
// below the previous one starts a new page; only a row taller than a whole page is continued
// across pages, its text cut between lines. A row whose columns ask for more than 12 grid
// columns is shrunk proportionally to the page width, so every cell stays on the page.
//
// A Document belongs to one thread. Documents on different threads are independent: the
// fonts and decoded images they share are read-only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>

#include "util/error.h"

namespace corvane::format::pdf::layout {

inline constexpr int kGridColumns = 12;

// Page geometry in millimetres.
inline constexpr double kPageWidthMM = 210.0;
inline constexpr double kPageHeightMM = 297.0;
inline constexpr double kMarginLeftMM = 10.0;
inline constexpr double kMarginRightMM = 10.0;
inline constexpr double kMarginTopMM = 10.0;
inline constexpr double kMarginBottomMM = 20.0025;

// Page size and margins in millimetres; the default is the A4 portrait page above.
struct PageSetup {
  double width_mm = kPageWidthMM;
  double height_mm = kPageHeightMM;
  double margin_left_mm = kMarginLeftMM;
  double margin_right_mm = kMarginRightMM;
  double margin_top_mm = kMarginTopMM;
  double margin_bottom_mm = kMarginBottomMM;
};

// A text keeps this far from its cell's right edge (or 15 % of a narrow cell's width).
inline constexpr double kCellGapMM = 1.5;
struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Color&) const = default;
};

enum class FontStyle { kNormal, kBold };

// How text wider than its cell is wrapped. All wrap at blanks; a single word wider than the
// cell is cut into pieces that fit, after its own hyphens or slashes where possible, else with
// kDash ending the piece with an added "-". kDashOutsideDigits cuts a word also after its own
// colons, points and commas, and adds the dash only between two letters, never next to a
// digit, so a cut number, date or time never reads as a minus sign.
enum class BreakLineStrategy { kEmptySpace, kDash, kDashOutsideDigits };

enum class Align { kLeft, kRight, kCenter };

struct TextProps {
  FontStyle style = FontStyle::kNormal;
  double size = 10.0;  // points
  Color color;         // black
  double top = 0.0;     // millimetres of space above the first line
  double bottom = 0.0;  // millimetres of space below the last line
  BreakLineStrategy break_line = BreakLineStrategy::kEmptySpace;
  Align align = Align::kLeft;
};

// A picture is drawn at the cell's top left, `percent` of the cell's width wide, keeping its
// proportions; no taller than `max_height_mm` when that is set (above 0).
struct ImageProps {
  double percent = 100.0;
  double max_height_mm = 0.0;
};

// A decoded picture. Immutable once made; documents on any thread may share one.
//
// A picture is embedded at no more than kImageDPI pixels per inch of its printed size: a
// larger one is scaled down once per printed size and the copy kept with the picture. Every
// document compresses its pictures anew, and a letterhead logo printed at five times the
// resolution a printer can use would make that most of a report's cost.
class Image {
 public:
  static constexpr double kImageDPI = 300;

  // Decodes `bytes` as a picture of the kind `extension` names ("png", "jpg" or "jpeg", any
  // letter case). Errors: "image: unsupported extension %q", "image: decoding png: <reason>",
  // "image: decoding jpeg: <reason>".
  static util::Result<std::shared_ptr<const Image>> FromBytes(std::string_view bytes,
                                                              std::string_view extension);

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  friend class Document;
  Image() = default;
  // This picture, or a copy scaled down to `width` by `height` pixels when it is larger.
  const Image& scaledTo(int width, int height) const;

  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  bool alpha_ = false;
  std::vector<unsigned char> pixels_;  // cairo's 32-bit native-endian layout
  mutable std::mutex scaled_mu_;
  mutable std::vector<std::unique_ptr<const Image>> scaled_;
};

// One cell of a row, `size` grid columns wide.
class Col {
 public:
  static Col Empty(int size);
  static Col Text(int size, std::string text, TextProps props = {});
  static Col Picture(int size, std::shared_ptr<const Image> image, ImageProps props = {});

  // The cell's background is filled with `color` (drawn below its content).
  Col& WithBackground(Color color);
  // The cell is `points` wide instead of its grid columns' width.
  Col& WithWidth(double points);

  int size() const { return size_; }

 private:
  friend class Document;
  enum class Kind { kEmpty, kText, kImage };
  Kind kind_ = Kind::kEmpty;
  int size_ = 0;
  std::string text_;
  TextProps text_props_;
  std::shared_ptr<const Image> image_;
  ImageProps image_props_;
  bool has_background_ = false;
  Color background_;
  double width_ = 0;  // points; 0: from the grid
};

struct Row {
  bool content_sized = false;  // as tall as the tallest cell; otherwise height_mm
  double height_mm = 0.0;      // a fixed row still grows when its text needs more room
  std::vector<Col> cols;
};

Row FixedRow(double height_mm, std::vector<Col> cols = {});
Row ContentRow(std::vector<Col> cols);
// A row of `height_mm` holding `text` across the full width.
Row TextRow(double height_mm, std::string text, TextProps props = {});

// What ends every page: `left` and `right` (given the page's number and the number of pages)
// on one line below the content, above it a thin rule.
struct PageFooter {
  std::string left;
  std::function<std::string(int page, int pages)> right;
  TextProps props;
  Color rule;
};

class Document {
 public:
  explicit Document(PageSetup page = {});
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  void AddRow(double height_mm, std::vector<Col> cols);
  void AddContentRow(std::vector<Col> cols);
  void AddRows(std::vector<Row> rows);

  // Rows placed at the top of every page started from now on, before the row that did not fit
  // (none: an empty list).
  void SetPageHead(std::vector<Row> rows) { page_head_ = std::move(rows); }
  // Ends every page with `footer`. Set it before adding rows.
  void SetPageFooter(PageFooter footer);
  // Starts a new page unless `rows` fit below what is on the current one (or it is empty).
  void KeepTogether(const std::vector<Row>& rows);

  // Width of the page's content area, in points.
  double ContentWidth() const { return content_width_; }
  // Finishes the document and returns the PDF file's bytes. Call once; rows added afterwards
  // are ignored. Errors describe what the PDF library or the font set-up reported.
  util::Result<std::string> Generate();

  // Pages started so far (1 for a fresh document).
  int pages() const { return pages_; }

 private:
  struct Cell;
  struct Measured;
  struct Slice;
  // The row's cells measured for drawing; false after a set-up error (setup_error_ says it).
  bool measure(const Row& row, std::vector<Cell>& cells, double& height);
  void place(const Row& row);
  void drawSlice(const Row& row, const std::vector<Cell>& cells, double top, double from,
                 double to);
  void emitSlice(const Row& row, std::vector<Cell>& cells, double origin, double from,
                 double to, std::shared_ptr<Measured>& kept);
  void drawPageFooter(int page, int pages);
  void queueText(const Cell& cell, const TextProps& props, double origin, double from,
                 double to);
  void flushText();
  void newPage();
  void setColor(Color color);
  void setFont(FontStyle style, double size);

  double page_width_;
  double page_height_;
  double content_left_;
  double content_width_;
  double content_top_;
  double content_bottom_;
  std::vector<Row> page_head_;
  bool placing_head_ = false;
  // With a page footer, what each page holds is drawn only once the number of pages is known.
  std::optional<PageFooter> footer_;
  std::vector<std::vector<Slice>> pages_content_;

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::string bytes_;
  bool finished_ = false;
  std::string setup_error_;
  double y_ = 0.0;  // points from the page's top edge
  int pages_ = 1;
  // Current drawing state, to skip redundant library calls.
  bool color_set_ = false;
  Color color_;
  struct FontKey {
    FontStyle style;
    double size;
    cairo_scaled_font_t* font;
  };
  std::vector<FontKey> fonts_;
  cairo_scaled_font_t* current_font_ = nullptr;
  // Text waiting to be drawn, all in one font and colour.
  FontStyle run_style_ = FontStyle::kNormal;
  double run_size_ = 0;
  Color run_color_;
  std::vector<cairo_glyph_t> run_glyphs_;
  std::vector<cairo_text_cluster_t> run_clusters_;
  std::string run_text_;
};

}  // namespace corvane::format::pdf::layout
