// Decoding Latin-1, Windows-1252 and UTF-16 into UTF-8. Windows-1252 differs from Latin-1 only in
// 0x80-0x9F, where it has printable characters; its five unassigned bytes there map to the C1
// control characters of the same value, as Latin-1 has them.
//
// Tested by tests/util/text_encoding_test.cc.
#include "util/text_encoding.h"

#include <array>

#include "util/text.h"

namespace corvane::util {

namespace {

// Indexed by the byte minus 0x80, so the order and the 32 entries must match bytes 0x80 to 0x9F:
// byte 0x80 gives U+20AC, byte 0x9F gives U+0178.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void decodeSingleByte(std::string_view input, bool windows, std::string& out) {
  // Only a first guess: a byte from 0x80 up becomes two or three bytes, and the string still grows
  // when many of them occur.
  out.reserve(input.size() + input.size() / 4);
  for (char c : input) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else if (windows && b < 0xA0) {
      AppendRune(out, kWindows1252High[b - 0x80]);
    } else {
      // The byte value is itself the code point here, so 0xE9 becomes U+00E9, written as two
      // bytes.
      AppendRune(out, b);
    }
  }
}

void decodeUtf16(std::string_view input, bool big_endian, std::string& out) {
  out.reserve(input.size() + input.size() / 2);
  const std::size_t n = input.size();
  // Needs i + 1 < n; the loop condition and the pair test below guard its two calls.
  auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(input[i]);
    const auto b = static_cast<unsigned char>(input[i + 1]);
    return big_endian ? (char32_t{a} << 8) | b : (char32_t{b} << 8) | a;
  };
  std::size_t i = 0;
  for (; i + 1 < n; i += 2) {
    const char32_t u = unit(i);
    // i + 3 < n makes sure a whole second unit follows; a high surrogate at the very end falls
    // through to U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00, for example, gives 0x10000 + 0xF400 + 0x200 = U+1F600. Without a match only
        // the first unit is consumed, and the next one is decoded on its own.
        AppendRune(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // AppendRune writes U+FFFD for a lone surrogate.
    AppendRune(out, u);
  }
  if (i < n) AppendRune(out, kReplacementChar);
}

}  // namespace

std::optional<TextEncoding> ParseTextEncoding(std::string_view name) {
  if (name == "utf-8") return TextEncoding::kUtf8;
  if (name == "latin-1") return TextEncoding::kLatin1;
  if (name == "windows-1252") return TextEncoding::kWindows1252;
  if (name == "utf-16") return TextEncoding::kUtf16;
  return std::nullopt;
}

std::string_view TextEncodingNames() { return "utf-8, latin-1, windows-1252, utf-16"; }

// `buffer` is cleared before `input` is decoded, so `input` must not view it; a result held in
// `buffer` lasts until that string changes or goes away.
std::string_view DecodeToUtf8(std::string_view input, TextEncoding encoding, std::string& buffer) {
  const bool little_mark = input.starts_with("\xFF\xFE");
  const bool big_mark = input.starts_with("\xFE\xFF");
  buffer.clear();
  if (little_mark || big_mark) {
    decodeUtf16(input.substr(2), big_mark, buffer);
    return buffer;
  }
  switch (encoding) {
    case TextEncoding::kUtf8:
      return input;
    case TextEncoding::kLatin1:
    case TextEncoding::kWindows1252:
      decodeSingleByte(input, encoding == TextEncoding::kWindows1252, buffer);
      return buffer;
    case TextEncoding::kUtf16:
      decodeUtf16(input, /*big_endian=*/false, buffer);
      return buffer;
  }
  // Reached only by a value outside the enumerators.
  return input;
}

}  // namespace corvane::util
