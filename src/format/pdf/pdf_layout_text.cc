// Turning cell text into glyphs and lines for the PDF builder.
//
// Shape cleans the text (U+FFFD for invalid bytes, blanks for control characters, LF for line
// ends) and maps each code point to its glyph and advance. Wrap then fills lines greedily:
// words separated by blanks go onto the current line while they fit; a word that does not fit
// starts the next line; a word wider than a whole line is cut after its own last hyphen or
// slash that fits, or else into the widest piece that fits, followed by a dash under the dash
// strategy.
//
// Tested by tests/format/pdf/pdf_layout_test.cc.
#include "format/pdf/pdf_layout_text.h"

#include <algorithm>

#include "util/text.h"

namespace corvane::format::pdf::layout {

namespace {

// The code point at byte `i` of `text` (U+FFFD for an invalid byte), moving `i` past it.
inline char32_t nextRune(std::string_view text, std::size_t& i) {
  const char32_t r = static_cast<unsigned char>(text[i]);
  if (r < 0x80) {
    ++i;
    return r;
  }
  const util::DecodedRune d = util::DecodeRune(text, i);
  i += static_cast<std::size_t>(d.width);
  return d.rune;
}

// A C0 or C1 control character, drawn as a blank (callers take line ends out first).
inline bool drawnAsBlank(char32_t r) { return r < 0x20 || (r >= 0x7F && r < 0xA0); }

}  // namespace

ShapedText Shape(std::string_view text, const FontMetrics& metrics) {
  ShapedText out;
  out.utf8.reserve(text.size());
  out.glyphs.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t r = nextRune(text, i);
    if (r == '\r') {
      if (i < text.size() && text[i] == '\n') continue;  // CR LF: the LF ends the line
      r = '\n';
    } else if (r != '\n' && drawnAsBlank(r)) {
      r = ' ';
    }
    ShapedGlyph g;
    g.byte = static_cast<std::uint32_t>(out.utf8.size());
    util::AppendRune(out.utf8, r);
    g.length = static_cast<std::uint8_t>(out.utf8.size() - g.byte);
    g.rune = r;
    g.glyph = r == '\n' ? 0 : metrics.GlyphOf(r);
    g.advance = r == '\n' ? 0 : metrics.AdvanceOf(g.glyph);
    out.glyphs.push_back(g);
  }
  return out;
}

namespace {

class Wrapper {
 public:
  Wrapper(const ShapedText& text, const FontMetrics& metrics, std::int64_t max_width,
          BreakLineStrategy strategy)
      : g_(text.glyphs), max_(max_width), strategy_(strategy) {
    if (strategy != BreakLineStrategy::kEmptySpace) {
      dash_width_ = metrics.AdvanceOf(metrics.GlyphOf('-'));
      dash_ = true;
    }
  }

  std::vector<TextLine> Run() {
    const auto n = static_cast<std::uint32_t>(g_.size());
    std::uint32_t begin = 0;
    while (begin < n) {
      std::uint32_t end = begin;
      while (end < n && g_[end].rune != '\n') ++end;
      paragraph(begin, end);
      if (end == n) break;
      begin = end + 1;
      if (begin == n) lines_.push_back({begin, begin, false, 0});  // text ends with a line feed
    }
    return std::move(lines_);
  }

 private:
  std::int64_t width(std::uint32_t from, std::uint32_t to) const {
    std::int64_t w = 0;
    for (std::uint32_t i = from; i < to; ++i) w += g_[i].advance;
    return w;
  }

  void paragraph(std::uint32_t begin, std::uint32_t end) {
    if (begin == end) {
      lines_.push_back({begin, begin, false, 0});
      return;
    }
    bool open = false;
    bool first = true;
    TextLine line;
    std::uint32_t pos = begin;
    while (pos < end) {
      const std::uint32_t space_begin = pos;
      while (pos < end && g_[pos].rune == ' ') ++pos;
      const std::int64_t space_w = width(space_begin, pos);
      const std::uint32_t word_begin = pos;
      while (pos < end && g_[pos].rune != ' ') ++pos;
      const std::int64_t word_w = width(word_begin, pos);
      if (word_begin == pos) {  // trailing blanks
        if (!open && first) lines_.push_back({space_begin, pos, false, space_w});
        break;
      }
      if (open) {
        if (line.width + space_w + word_w <= max_) {
          line.end = pos;
          line.width += space_w + word_w;
          continue;
        }
        lines_.push_back(line);
        open = false;
      }
      if (first && space_w + word_w <= max_) {  // keep the paragraph's indentation
        line = {space_begin, pos, false, space_w + word_w};
      } else if (word_w <= max_) {
        line = {word_begin, pos, false, word_w};
      } else {
        line = cutWord(word_begin, pos);
      }
      open = true;
      first = false;
    }
    if (open) lines_.push_back(line);
  }

  // Characters after which a word may be cut without adding a dash: "136-145" becomes "136-"
  // and "145" rather than "136-1-" and "45", which would read as another value.
  // Under kDashOutsideDigits a time or a number is cut after its colons, points and commas
  // too: "06:31:" and "10" rather than "06:3" and "1:10".
  bool ownBreak(char32_t r) const {
    if (r == '-' || r == '/' || r == 0x2010 || r == 0x2013) return true;
    return strategy_ == BreakLineStrategy::kDashOutsideDigits && (r == ':' || r == '.' || r == ',');
  }

  static bool isDigit(char32_t r) { return r >= '0' && r <= '9'; }

  // Whether a cut between glyphs q - 1 and q takes a dash: never next to a digit under
  // kDashOutsideDigits, where the dash would read as a minus sign or a range.
  bool dashAt(std::uint32_t q) const {
    if (!dash_) return false;
    if (strategy_ != BreakLineStrategy::kDashOutsideDigits) return true;
    return !isDigit(g_[q - 1].rune) && !isDigit(g_[q].rune);
  }

  // Emits all but the last piece of a word too wide for a line; returns the last piece.
  // A piece ends after the word's own last hyphen or slash that fits, else at the widest cut.
  TextLine cutWord(std::uint32_t begin, std::uint32_t end) {
    std::uint32_t p = begin;
    for (;;) {
      const std::int64_t rest = width(p, end);
      if (rest <= max_) return {p, end, false, rest};
      std::uint32_t own = p;
      std::int64_t own_w = 0;
      for (std::uint32_t i = p, fit = 0; i < end && fit + g_[i].advance <= max_; ++i) {
        fit += g_[i].advance;
        if (ownBreak(g_[i].rune)) {
          own = i + 1;
          own_w = fit;
        }
      }
      if (own > p) {
        lines_.push_back({p, own, false, own_w});
        p = own;
        continue;
      }
      std::uint32_t q = p;
      std::int64_t w = 0;
      while (q < end && w + g_[q].advance + dash_width_ <= max_) w += g_[q++].advance;
      if (strategy_ == BreakLineStrategy::kDashOutsideDigits) {
        // A cut that takes no dash (next to a digit) has the dash's room as well.
        while (q > p && q < end && w + g_[q].advance <= max_ && (q + 1 == end || !dashAt(q + 1))) {
          w += g_[q++].advance;
        }
      }
      bool dash = q > p && q < end && dashAt(q);
      if (q == p) {  // not even one character and a dash fit: take the character alone
        w = g_[q++].advance;
        dash = false;
      }
      if (q == end) return {p, end, false, w};
      lines_.push_back({p, q, dash, w + (dash ? dash_width_ : 0)});
      p = q;
    }
  }

  const std::vector<ShapedGlyph>& g_;
  const std::int64_t max_;
  const BreakLineStrategy strategy_;
  bool dash_ = false;
  std::int64_t dash_width_ = 0;
  std::vector<TextLine> lines_;
};

}  // namespace

std::vector<TextLine> Wrap(const ShapedText& text, const FontMetrics& metrics,
                           std::int64_t max_width, BreakLineStrategy strategy) {
  return Wrapper(text, metrics, max_width, strategy).Run();
}

TextExtent MeasureText(std::string_view text, const FontMetrics& metrics, double size) {
  std::int64_t line = 0, word = 0, widest_line = 0, widest_word = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t r = nextRune(text, i);
    if (r == '\n' || r == '\r') {
      line = 0;
      word = 0;
      continue;
    }
    if (drawnAsBlank(r)) r = ' ';  // as Shape does
    const std::int32_t advance = metrics.AdvanceOf(metrics.GlyphOf(r));
    line += advance;
    word = r == ' ' ? 0 : word + advance;
    widest_line = std::max(widest_line, line);
    widest_word = std::max(widest_word, word);
  }
  const double scale = size / metrics.units_per_em;
  return TextExtent{widest_line * scale, widest_word * scale};
}

}  // namespace corvane::format::pdf::layout
