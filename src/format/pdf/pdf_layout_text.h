// Fonts and text measuring for the PDF document builder (pdf_layout.h): the built-in Liberation
// Sans faces, their glyph and advance tables, turning UTF-8 into glyphs, and wrapping glyphs
// into lines that fit a width.
//
// The FreeType faces and their cairo font faces are made once per process and never freed:
// cairo caches fonts by face, and a face freed under that cache crashes it. Everything here is
// read-only after set-up, so any thread may use it; FreeType itself is only touched by cairo
// (which locks each face) after set-up.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "format/pdf/pdf_layout.h"
#include "util/error.h"

namespace corvane::format::pdf::layout {

// Glyph indices and unscaled advance widths of one face, read out of FreeType once.
struct FontMetrics {
  int units_per_em = 1000;
  int ascender = 0;   // above the baseline, font units
  int descender = 0;  // below the baseline, font units, positive
  std::vector<std::uint16_t> bmp;                     // code point below U+10000 -> glyph
  std::unordered_map<char32_t, std::uint32_t> astral;  // the rest
  std::vector<std::int32_t> advances;                  // glyph -> advance, font units

  std::uint32_t GlyphOf(char32_t c) const {
    if (c < bmp.size()) return bmp[c];
    auto it = astral.find(c);
    return it == astral.end() ? 0 : it->second;
  }
  std::int32_t AdvanceOf(std::uint32_t glyph) const {
    return glyph < advances.size() ? advances[glyph] : 0;
  }
};

struct SharedFont {
  cairo_font_face_t* face = nullptr;
  FontMetrics metrics;
};

// The regular and bold faces, made on first use. The error reads "fonts: <reason>" when the
// built-in font data cannot be loaded.
util::Result<const SharedFont*> FontFor(FontStyle style);

// One code point of a text, mapped to its glyph.
struct ShapedGlyph {
  std::uint32_t glyph;
  std::int32_t advance;  // font units
  std::uint32_t byte;    // offset of the code point in ShapedText::utf8
  std::uint8_t length;   // its length in bytes
  char32_t rune;
};

// A text ready to measure and draw. `utf8` is the input with invalid bytes replaced by U+FFFD,
// CR LF and lone CR turned into LF, and tabs and other control characters into blanks.
struct ShapedText {
  std::string utf8;
  std::vector<ShapedGlyph> glyphs;
};

ShapedText Shape(std::string_view text, const FontMetrics& metrics);

// One line of a wrapped text: glyphs [begin, end) of the ShapedText, followed by a dash when a
// word was cut there. `width` is in font units, the dash included.
struct TextLine {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool dash = false;
  std::int64_t width = 0;
};

// Wraps `text` into lines no wider than `max_width` font units. Line feeds end lines; blanks
// are break points and are dropped where a line breaks; a paragraph's leading blanks are kept.
// A word wider than a line is cut after its own hyphens or slashes where they fit, else into
// pieces (with a dash each but the last under kDash); a
// piece holds at least one character, without a dash when the two do not fit together, so a
// line is wider than `max_width` only when a single character is. Empty text gives no lines.
std::vector<TextLine> Wrap(const ShapedText& text, const FontMetrics& metrics,
                           std::int64_t max_width, BreakLineStrategy strategy);

// Widths of a text set in one face and size, in points: its widest line as the text breaks
// its lines, and its widest word (a run without blanks or line breaks), which wrapping at
// blanks can never make narrower.
struct TextExtent {
  double line = 0;
  double word = 0;
};
TextExtent MeasureText(std::string_view text, const FontMetrics& metrics, double size);

}  // namespace corvane::format::pdf::layout
