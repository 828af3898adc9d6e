// UTF-8 decoding with one-byte repair, Unicode classes through utf8proc, simple case mapping.
// Tested by tests/util/text_test.cc.
#include "util/text.h"

#include <utf8proc.h>

namespace corvane::util {

namespace {
bool isCont(unsigned char b) { return (b & 0xC0) == 0x80; }
}  // namespace

// Decodes the code point starting at `pos`, which must be less than s.size(), as the first byte is
// read unchecked. A malformed sequence yields U+FFFD with width 1, so a loop adding the width
// always moves on and tries again at the very next byte.
DecodedRune DecodeRune(std::string_view s, std::size_t pos) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[pos + k]); };
  const std::size_t left = s.size() - pos;
  const unsigned char b0 = at(0);
  const DecodedRune bad{kReplacementChar, 1, false};
  if (b0 < 0x80) return {b0, 1, true};
  // Lead bytes 0xC0 and 0xC1 are left out because they could only encode ASCII in two bytes. C3 A9
  // gives (3 << 6) | 0x29 = U+00E9.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (left < 2 || !isCont(at(1))) return bad;
    return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (at(1) & 0x3F)), 2, true};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3) return bad;
    const unsigned char b1 = at(1);
    // The second byte's range narrows for two leads: after E0 it starts at A0, which rejects
    // overlong forms of code points below U+0800, and after ED it ends at 9F, which rejects the
    // surrogates U+D800 to U+DFFF.
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    if (b1 < lo || b1 > hi || !isCont(at(2))) return bad;
    return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (at(2) & 0x3F)), 3,
            true};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4) return bad;
    const unsigned char b1 = at(1);
    // After F0 the floor of 90 rejects overlong forms below U+10000; after F4 the cap of 8F keeps
    // the result at or below U+10FFFF.
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (b1 < lo || b1 > hi || !isCont(at(2)) || !isCont(at(3))) return bad;
    return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) |
                                  ((at(2) & 0x3F) << 6) | (at(3) & 0x3F)),
            4, true};
  }
  // Reached by stray continuation bytes, C0, C1 and F5 to FF, none of which can begin a sequence.
  return bad;
}

void AppendRune(std::string& out, char32_t r) {
  // Surrogates and values past U+10FFFF have no UTF-8 form, so they are replaced to keep what is
  // appended valid.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kReplacementChar;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s, i);
    if (!d.valid) return false;
    i += d.width;
  }
  return true;
}

std::string RepairUtf8(std::string_view s) {
  if (IsValidUtf8(s)) return std::string(s);
  std::string out;
  // Each repaired byte grows from one to three, so the extra 8 covers four repairs before the
  // string may have to grow.
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    DecodedRune d = DecodeRune(s, i);
    if (d.valid) {
      out.append(s.substr(i, d.width));
    } else {
      AppendRune(out, kReplacementChar);
    }
    // Width is 1 for an invalid byte, so a truncated E2 82 becomes two replacement characters, not
    // one.
    i += d.width;
  }
  return out;
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0:
      return true;
    default:
      break;
  }
  // The switch already names every space below U+0100, so the table lookup is skipped for the
  // rest.
  if (r < 0x100) return false;
  const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(r));
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL ||
         cat == UTF8PROC_CATEGORY_ZP;
}

bool IsPrint(char32_t r) {
  if (r == ' ') return true;
  if (r < 0x20 || r == 0x7F) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

char32_t ToLowerRune(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r)));
}

char32_t ToUpperRune(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - 32 : r;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(r)));
}

// Invalid bytes are kept as they are, not repaired. The result can differ in length from the
// input, as a code point's lower case may take fewer or more bytes.
std::string ToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s, i);
    if (d.valid) {
      AppendRune(out, ToLowerRune(d.rune));
    } else {
      out += s[i];
    }
    i += d.width;
  }
  return out;
}

// Walks both strings with separate offsets, since matching code points can differ in width: the
// Kelvin sign U+212A takes three bytes and matches the one-byte "k".
bool EqualFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    DecodedRune x = DecodeRune(a, i);
    DecodedRune y = DecodeRune(b, j);
    if (!x.valid || !y.valid) {
      // An invalid byte matches only the identical invalid byte, never a valid code point.
      if (x.valid != y.valid || a[i] != b[j]) return false;
    } else if (x.rune != y.rune && ToLowerRune(x.rune) != ToLowerRune(y.rune) &&
               ToUpperRune(x.rune) != ToUpperRune(y.rune)) {
      return false;
    }
    i += x.width;
    j += y.width;
  }
  return i == a.size() && j == b.size();
}

// The result is a view into `s` and lasts no longer than its bytes. An invalid byte is not space,
// so it ends the trimming on either side.
std::string_view TrimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    DecodedRune d = DecodeRune(s, begin);
    if (!d.valid || !IsSpace(d.rune)) break;
    begin += d.width;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && isCont(static_cast<unsigned char>(s[start]))) {
      --start;
    }
    DecodedRune d = DecodeRune(s, start);
    // The decoded code point must end exactly at `end`. With a blank followed by a stray 0x80, the
    // step back lands on the blank, whose width of 1 falls short of `end`, so trimming stops and
    // both bytes stay.
    if (!d.valid || start + d.width != end || !IsSpace(d.rune)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

// `start` is npos while between pieces, so runs of space yield no empty pieces: " a  b" gives "a"
// and "b". The pieces are views into `s`.
std::vector<std::string_view> SplitSpace(std::string_view s) {
  std::vector<std::string_view> pieces;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < s.size();) {
    DecodedRune d = DecodeRune(s, i);
    const bool space = d.valid && IsSpace(d.rune);
    if (space && start != std::string_view::npos) {
      pieces.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = i;
    }
    i += d.width;
  }
  // A piece running to the end of the input has no space after it to close it.
  if (start != std::string_view::npos) pieces.push_back(s.substr(start));
  return pieces;
}

// Each invalid byte counts as one.
std::size_t RuneCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) i += DecodeRune(s, i).width;
  return n;
}

}  // namespace corvane::util
