// Text lines of a PDF document: the positioned glyphs of every page grouped into lines by
// baseline, lines top to bottom, glyphs left to right; and the small line operations that both
// table extractors (template-driven and generic) work with.
//
// Everything here is a pure function of its arguments except extractLines, which drives the PDF
// library; all of it may run on any number of workers at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace corvane::format::pdf {

// One positioned piece of text as the text layer has it: usually one character, possibly a
// ligature or a blank. Text is never empty.
struct tglyph {
  std::string Text;
  double X = 0;    // left edge, user-space units growing to the right
  double Y = 0;    // baseline, growing up the page
  double Adv = 0;  // the glyph's own advance width (character and word spacing excluded)
};

// One text line of a page: Y is the baseline of the glyph that opened it (never averaged);
// Glyphs are sorted by X.
struct line {
  double Y = 0;
  std::vector<tglyph> Glyphs;
};

// "pdf: no text layer found — this looks like a scanned/image PDF; OCR is not supported yet"
extern const util::Error errNoTextLayer;

// The baseline tolerance extractLines groups glyphs with.
inline constexpr double kLineTolerance = 3;

// Prepares the PDF library's process-wide state once (later calls do nothing). extractLines
// calls it too; calling it on the main thread before workers start keeps the first documents
// from waiting on it.
void initExtractor();

// The lines of every page of the PDF held in `pdf`, page 1 first. A document without any text
// gives an empty list. Fails with "pdf: not a readable PDF: <library's reason>" when the
// document cannot be opened or has no pages. Library faults are not caught here (the reader's
// boundary catches them). Safe to call from several threads at once.
util::Result<std::vector<line>> extractLines(std::string_view pdf);

// Groups one page's glyphs, given in content-stream order, into lines: a glyph joins the first
// opened line whose Y is within `tolerance` (inclusive; 3 when not above 0), else opens one.
// Lines come top first (stable), glyphs left first (stable). A glyph whose X or Y is not a finite
// number is dropped.
std::vector<line> reconstructLines(std::vector<tglyph> glyphs, double tolerance);

// The share of a line's median positive advance that a gap between glyphs must reach to be
// read as a blank, on a line that holds no blank glyph.
inline constexpr double kImpliedBlankGap = 0.3;

// For a line without any blank glyph (a glyph of white space only), whether a blank stands
// before each glyph: the gap from the previous glyph's end (X plus advance) to its X is at least
// kImpliedBlankGap times the median of the line's positive advances. Empty when the line holds a
// blank glyph, fewer than two glyphs, or no positive advance: no blank is implied.
std::vector<bool> impliedBlanks(const line& ln);

// The glyph texts concatenated with the implied blanks (impliedBlanks), white space collapsed.
std::string lineText(const line& ln);

// `s` split at runs of Unicode white space, empty pieces dropped, joined with single blanks.
std::string collapseWS(std::string_view s);

// Byte position of `needle` in `s` at or after `offset`, or -1 (also when offset > size).
// An empty needle is found at the offset.
std::ptrdiff_t indexFrom(std::string_view s, std::string_view needle, std::size_t offset);

// The X of the glyph where each marker (white space collapsed) starts, searching the raw glyph
// text left to right with each marker after the previous one; nullopt unless all are found.
std::optional<std::vector<double>> columnStarts(const line& header,
                                                const std::vector<std::string>& markers);

// One collapsed cell per column start: a glyph goes to the last column whose start is at most
// one unit right of its X (column 0 when none); implied blanks (impliedBlanks) go with the
// glyph they stand before.
std::vector<std::string> cellsUnderColumns(const line& ln, const std::vector<double>& starts);

}  // namespace corvane::format::pdf
