// Line geometry over positioned glyphs: grouping glyphs into lines by baseline, line text, column
// starts of a header line and the cells of a line under those starts.
//
// Some producers draw no blank glyphs at all, only gaps between words. On a line without any
// blank glyph, the text and the cells take one blank for every gap of at least
// kImpliedBlankGap times the line's median glyph advance; a line with blank glyphs is taken as
// its producer spaced it.
//
// Lines opened on one page are pairwise more than the tolerance apart (a glyph opens a line only
// when no line is that close), so at most three lines can lie within reach of any baseline; an
// ordered map from baseline to line finds them in logarithmic time, which keeps a hostile page
// of many thousands of lines linear-logarithmic instead of quadratic.
//
// Tested by tests/format/pdf/pdf_lines_test.cc.
#include "format/pdf/pdf_lines.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "util/text.h"

namespace corvane::format::pdf {

const util::Error errNoTextLayer(
    "pdf: no text layer found \u2014 this looks like a scanned/image PDF; OCR is not supported "
    "yet");

std::vector<line> reconstructLines(std::vector<tglyph> glyphs, double tolerance) {
  if (!(tolerance > 0)) tolerance = kLineTolerance;
  std::vector<line> lines;
  std::map<double, std::size_t> by_y;  // line baseline -> index in `lines` (opening order)
  for (tglyph& g : glyphs) {
    // A position that is not a number cannot be ordered; such a glyph is not on the page.
    if (!std::isfinite(g.X) || !std::isfinite(g.Y)) continue;
    // The scan window is a little wider than the tolerance so that rounding in the bounds never
    // hides a line that the exact test below accepts.
    std::size_t best = lines.size();
    for (auto it = by_y.lower_bound(g.Y - tolerance - 1); it != by_y.end(); ++it) {
      if (it->first - g.Y > tolerance + 1) break;
      if (std::abs(it->first - g.Y) <= tolerance) best = std::min(best, it->second);
    }
    if (best == lines.size()) {
      by_y.emplace(g.Y, lines.size());
      lines.push_back(line{g.Y, {}});
    }
    lines[best].Glyphs.push_back(std::move(g));
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const line& a, const line& b) { return a.Y > b.Y; });
  for (line& ln : lines) {
    std::stable_sort(ln.Glyphs.begin(), ln.Glyphs.end(),
                     [](const tglyph& a, const tglyph& b) { return a.X < b.X; });
  }
  return lines;
}

std::string collapseWS(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pending_blank = false;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto r = util::DecodeRune(s, i);
    if (util::IsSpace(r.rune)) {
      pending_blank = !out.empty();
    } else {
      if (pending_blank) out.push_back(' ');
      pending_blank = false;
      out.append(s.substr(i, r.width));
    }
    i += r.width;
  }
  return out;
}

namespace {

// Whether `text` is white space only.
bool isBlankText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto r = util::DecodeRune(text, i);
    if (!util::IsSpace(r.rune)) return false;
    i += r.width;
  }
  return true;
}

}  // namespace

std::vector<bool> impliedBlanks(const line& ln) {
  const std::vector<tglyph>& glyphs = ln.Glyphs;
  std::vector<bool> blanks;
  const bool has_blank = std::any_of(glyphs.begin(), glyphs.end(),
                                     [](const tglyph& g) { return isBlankText(g.Text); });
  if (glyphs.size() < 2 || has_blank) return blanks;
  std::vector<double> advances;
  advances.reserve(glyphs.size());
  for (const tglyph& g : glyphs) {
    if (g.Adv > 0) advances.push_back(g.Adv);
  }
  if (advances.empty()) return blanks;
  const auto middle = advances.begin() + static_cast<std::ptrdiff_t>(advances.size() / 2);
  std::nth_element(advances.begin(), middle, advances.end());
  const double min_gap = kImpliedBlankGap * *middle;
  blanks.assign(glyphs.size(), false);
  for (std::size_t i = 1; i < glyphs.size(); ++i) {
    const tglyph& before = glyphs[i - 1];
    blanks[i] = glyphs[i].X - (before.X + before.Adv) >= min_gap;
  }
  return blanks;
}

std::string lineText(const line& ln) {
  const std::vector<bool> blanks = impliedBlanks(ln);
  std::string raw;
  for (std::size_t i = 0; i < ln.Glyphs.size(); ++i) {
    if (!blanks.empty() && blanks[i]) raw += ' ';
    raw += ln.Glyphs[i].Text;
  }
  return collapseWS(raw);
}

std::ptrdiff_t indexFrom(std::string_view s, std::string_view needle, std::size_t offset) {
  if (offset > s.size()) return -1;
  const std::size_t at = s.find(needle, offset);
  return at == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(at);
}

std::optional<std::vector<double>> columnStarts(const line& header,
                                                const std::vector<std::string>& markers) {
  std::string raw;
  std::vector<std::size_t> owner;  // glyph index of every byte of `raw`
  for (std::size_t gi = 0; gi < header.Glyphs.size(); ++gi) {
    raw += header.Glyphs[gi].Text;
    owner.resize(raw.size(), gi);
  }
  std::vector<double> starts;
  starts.reserve(markers.size());
  std::size_t pos = 0;
  for (const std::string& marker : markers) {
    const std::string needle = collapseWS(marker);
    const std::ptrdiff_t at = indexFrom(raw, needle, pos);
    // An empty needle matching at the very end holds no glyph to take a start from.
    if (at < 0 || static_cast<std::size_t>(at) >= owner.size()) return std::nullopt;
    starts.push_back(header.Glyphs[owner[at]].X);
    pos = static_cast<std::size_t>(at) + needle.size();
  }
  return starts;
}

std::vector<std::string> cellsUnderColumns(const line& ln, const std::vector<double>& starts) {
  std::vector<std::string> raw(starts.size());
  if (starts.empty()) return raw;
  const std::vector<bool> blanks = impliedBlanks(ln);
  for (std::size_t i = 0; i < ln.Glyphs.size(); ++i) {
    const tglyph& g = ln.Glyphs[i];
    std::size_t col = 0;
    for (std::size_t k = 1; k < starts.size() && g.X >= starts[k] - 1; ++k) col = k;
    // A blank at the start of a cell is collapsed away with the rest of its edge.
    if (!blanks.empty() && blanks[i]) raw[col] += ' ';
    raw[col] += g.Text;
  }
  std::vector<std::string> cells;
  cells.reserve(raw.size());
  for (const std::string& r : raw) cells.push_back(collapseWS(r));
  return cells;
}

}  // namespace corvane::format::pdf
