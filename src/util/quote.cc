// %q and %v forms of values for messages. Tested by tests/util/quote_test.cc.
#include "util/quote.h"

#include "util/text.h"

namespace corvane::util {

namespace {
constexpr char kHex[] = "0123456789abcdef";

// Writes exactly `digits` hex digits, highest first, padding with zeros and dropping higher bits:
// 0x0A with 2 digits takes shift 4 for "0", then shift 0 for "a".
void appendHex(std::string& out, unsigned long v, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}
}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    DecodedRune d = DecodeRune(s, i);
    if (!d.valid) {
      // The byte itself is escaped, not d.rune, which is U+FFFD for every invalid byte and would
      // lose its value. A U+FFFD properly encoded in the input decodes as valid and takes the path
      // below.
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[i]), 2);
      i += 1;
      continue;
    }
    char32_t r = d.rune;
    switch (r) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (r < 0x20 || r == 0x7F) {
          out += "\\x";
          appendHex(out, r, 2);
        } else if (IsPrint(r)) {
          // The input's own bytes are copied, since a valid rune needs no encoding again.
          out.append(s.substr(i, d.width));
        } else if (r < 0x10000) {
          out += "\\u";
          appendHex(out, r, 4);
        } else {
          out += "\\U";
          appendHex(out, r, 8);
        }
    }
    i += d.width;
  }
  out += '"';
  return out;
}

// Items go in without quotes or escapes; an empty list gives "[]".
std::string ListText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i];
  }
  out += ']';
  return out;
}

}  // namespace corvane::util
