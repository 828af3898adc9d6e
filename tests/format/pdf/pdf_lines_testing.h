// Builders for synthetic text lines: every character of a word becomes one glyph, `adv` units
// wide, so a word's glyphs touch and blanks inside a word are blank glyphs, as in a text layer.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "format/pdf/pdf_lines.h"
#include "testing/files.h"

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
  return testfiles::readAll(std::string(CORVANE_TEST_DATA) + "/pdf/" + name);
}

// A PDF of `pages` pages drawing nothing visible, each page's contents naming one shared
// stream of `stream_bytes` blanks `times` times: small on disk, large once interpreted. With
// `run_length` the stream is encoded in literal runs (RunLengthDecode).
inline std::string pdfNamingOneStream(int pages, int times, std::size_t stream_bytes,
                                      bool run_length = false) {
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(4 + p) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                    " >>");
  std::string data(stream_bytes, ' ');
  std::string filter;
  if (run_length) {  // literal runs of 128 bytes, then the end marker
    std::string encoded;
    for (std::size_t at = 0; at < data.size(); at += 128) {
      const std::size_t n = std::min<std::size_t>(128, data.size() - at);
      encoded += static_cast<char>(n - 1);
      encoded.append(data, at, n);
    }
    encoded += static_cast<char>(128);
    data = std::move(encoded);
    filter = " /Filter /RunLengthDecode";
  }
  objects.push_back("<< /Length " + std::to_string(data.size()) + filter + " >>\nstream\n" + data +
                    "\nendstream");
  std::string contents;
  for (int i = 0; i < times; ++i) contents += "3 0 R ";
  for (int p = 0; p < pages; ++p) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents [" +
                      contents + "] >>");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    std::string n = std::to_string(off);
    pdf += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace corvane::format::pdf::testing
