// A small document builder for the PDF report writer: rows laid out one below the other on
// A4 portrait pages, each row split into columns of a 12-column grid, cells holding text,
// a picture, nothing, or a background colour. It offers exactly what the report writer
// asks for and no more.
//
// Page set-up (fixed): A4 portrait, margins 10 mm left, right and top and 20.0025 mm bottom;
// default text Liberation Sans (metric-compatible with Arial) 10 pt, normal, black. The fonts
// are built into the program, so output does not depend on the machine's fonts.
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
#include <memory>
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

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Color&) const = default;
};

enum class FontStyle { kNormal, kBold };

// How text wider than its cell is wrapped. Both wrap at blanks; a single word wider than the
// cell is cut into pieces that fit, after its own hyphens or slashes where possible, else with
// kDash ending the piece with an added "-".
enum class BreakLineStrategy { kEmptySpace, kDash };

struct TextProps {
  FontStyle style = FontStyle::kNormal;
  double size = 10.0;  // points
  Color color;         // black
  double top = 0.0;     // millimetres of space above the first line
  double bottom = 0.0;  // millimetres of space below the last line
  BreakLineStrategy break_line = BreakLineStrategy::kEmptySpace;
};

// A picture is drawn at the cell's top left, `percent` of the cell's width wide, keeping its
// proportions.
struct ImageProps {
  double percent = 100.0;
};

// A decoded picture. Immutable once made; documents on any thread may share one.
//
// A picture is embedded at no more than kImageDPI pixels per inch of its printed size: a
// larger one is scaled down once per printed size and the copy kept with the picture. Every
// document compresses its pictures anew, and a letterhead logo printed at five times the
// resolution a printer can use made that most of a report's cost.
class Image {
 public:
  static constexpr double kImageDPI = 300;

  // Decodes `bytes` as a picture of the kind `extension` names ("png", any letter case).
  // Errors: "image: unsupported extension %q", "image: decoding png: <reason>".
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

class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  void AddRow(double height_mm, std::vector<Col> cols);
  void AddContentRow(std::vector<Col> cols);
  void AddRows(std::vector<Row> rows);

  // Finishes the document and returns the PDF file's bytes. Call once; rows added afterwards
  // are ignored. Errors describe what the PDF library or the font set-up reported.
  util::Result<std::string> Generate();

  // Pages started so far (1 for a fresh document).
  int pages() const { return pages_; }

 private:
  struct Cell;
  void place(const Row& row);
  void drawSlice(const Row& row, const std::vector<Cell>& cells, double top, double from,
                 double to);
  void queueText(const Cell& cell, const TextProps& props, double origin, double from,
                 double to);
  void flushText();
  void newPage();
  void setColor(Color color);
  void setFont(FontStyle style, double size);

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
