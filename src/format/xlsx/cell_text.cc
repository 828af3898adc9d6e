// _xHHHH_ escapes and XML character data for cell strings.
// Tested by tests/format/xlsx/workbook_test.cc and tests/format/xlsx/excel_writer_test.cc.
#include "format/xlsx/cell_text.h"

#include <cstring>

#include "util/text.h"

namespace corvane::format::xlsx {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code of an escape _xHHHH_ starting at s[i], or -1.
long escapeAt(std::string_view s, std::size_t i) {
  // The length test comes first, so the reads up to s[i + 6] stay inside the text; i must not
  // exceed s.size().
  if (s.size() - i < 7 || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
  long code = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    int h = hexValue(s[i + k]);
    if (h < 0) return -1;
    code = code * 16 + h;
  }
  // The result lies in 0 to 0xFFFF, and 0 is a valid code, so callers must test for a negative
  // value.
  return code;
}

constexpr char kHex[] = "0123456789ABCDEF";

void appendEscape(std::string& out, unsigned code) {
  out += "_x";
  // Four digits are written, highest first, zeros included: 0x0D becomes _x000D_.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
  out += '_';
}

}  // namespace

void UnescapeCellText(std::string& text) {
  // Text shorter than one escape, or without an underscore, is left as it is and costs no
  // allocation.
  if (text.size() < 7 || std::memchr(text.data(), '_', text.size()) == nullptr) return;
  std::string out;
  out.reserve(text.size());
  std::string_view s = text;
  for (std::size_t i = 0; i < s.size();) {
    long code = s[i] == '_' ? escapeAt(s, i) : -1;
    if (code < 0) {
      out += s[i++];
      continue;
    }
    // Decoded characters go straight to out and are not scanned again, so _x005F_x0041_ becomes
    // the literal text _x0041_ and not A.
    util::AppendRune(out, static_cast<char32_t>(code));
    i += 7;
  }
  // s views text's own buffer, so text may be replaced only once the loop has finished.
  text = std::move(out);
}

void AppendEscapedCellText(std::string& out, std::string_view text) {
  std::size_t start = 0;
  // Unchanged bytes are copied in runs: start marks the first byte not yet written, and each
  // replacement flushes up to itself, then moves start past what it replaced.
  auto flush = [&](std::size_t end) { out.append(text, start, end - start); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '_' && c != 0xEF) continue;
    if (c == '\t' || c == '\n') continue;
    if (c == '_') {
      // An underscore is escaped only where it would otherwise read as an escape, which lets
      // UnescapeCellText restore the same text.
      if (escapeAt(text, i) < 0) continue;
      flush(i);
      out += "_x005F_";
      start = i + 1;
      continue;
    }
    if (c == 0xEF) {
      // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
      if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
          (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
        flush(i);
        appendEscape(out, static_cast<unsigned char>(text[i + 2]) == 0xBE ? 0xFFFE : 0xFFFF);
        start = i + 3;
        // With the loop's own increment this lands on start, just past the three bytes.
        i += 2;
      }
      continue;
    }
    flush(i);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      // Only control characters other than tab and LF get here. Carriage return is among them,
      // since an XML parser would turn a raw one into LF.
      appendEscape(out, c);
    }
    start = i + 1;
  }
  flush(text.size());
}

}  // namespace corvane::format::xlsx
