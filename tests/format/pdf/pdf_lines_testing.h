// Builders for synthetic text lines: every character of a word becomes one glyph, `adv` units
// wide, so a word's glyphs touch and blanks inside a word are blank glyphs, as in a text layer.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "format/pdf/pdf_lines.h"

namespace corvane::format::pdf::testing {

struct Word {
  double x;
  std::string text;
};

inline std::vector<tglyph> glyphsOf(double y, const std::vector<Word>& words, double adv = 5) {
  std::vector<tglyph> glyphs;
  for (const Word& w : words) {
    double x = w.x;
    for (char c : w.text) {
      glyphs.push_back(tglyph{std::string(1, c), x, y, adv});
      x += adv;
    }
  }
  return glyphs;
}

inline line lineOf(double y, const std::vector<Word>& words, double adv = 5) {
  return line{y, glyphsOf(y, words, adv)};
}

inline std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(CORVANE_TEST_DATA) + "/pdf/" + name, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

}  // namespace corvane::format::pdf::testing
