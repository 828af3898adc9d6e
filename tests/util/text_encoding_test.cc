/*
 * Checks decoding into UTF-8 and the lookup of encoding names. A UTF-16 byte order mark overrides
 * the encoding asked for, while a UTF-8 mark is kept as text.
 */
#include "util/text_encoding.h"

#include <gtest/gtest.h>

namespace corvane::util {
namespace {

// Inputs with zero bytes give their length, or they would end early. In the surrogate case D83D
// and DE00 join into one emoji, while the lone DC00 and the final D83D each become U+FFFD. Byte 81
// has no Windows-1252 character and maps to U+0081.
TEST(TextEncodingTest, DecodesToUtf8) {
  struct Case {
    std::string input;
    TextEncoding encoding;
    std::string want;
  } cases[] = {
      {"plain \xC3\xA9", TextEncoding::kUtf8, "plain \xC3\xA9"},
      {"\xEF\xBB\xBFkept", TextEncoding::kUtf8, "\xEF\xBB\xBFkept"},  // a UTF-8 mark stays
      {"\xB5g \x80", TextEncoding::kLatin1, "\xC2\xB5g \xC2\x80"},
      {"\xB5g \x80\x81\x9F", TextEncoding::kWindows1252, "\xC2\xB5g \xE2\x82\xAC\xC2\x81\xC5\xB8"},
      {std::string("\xFF\xFEh\0\xE9\0", 6), TextEncoding::kUtf8, "h\xC3\xA9"},  // mark wins
      {std::string("\xFE\xFF\0h\0\xE9", 6), TextEncoding::kLatin1, "h\xC3\xA9"},
      {std::string("h\0i\0", 4), TextEncoding::kUtf16, "hi"},  // no mark: little-endian
      // A surrogate pair, a lone low surrogate, a lone high one at the end, an odd last byte.
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xDCx\0\x3D\xD8", 12), TextEncoding::kUtf8,
       "\xF0\x9F\x98\x80\xEF\xBF\xBDx\xEF\xBF\xBD"},
      {std::string("\xFF\xFEx\0y", 5), TextEncoding::kUtf8, "x\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // Declared per case and alive until the comparison is done, as the result may refer to it.
    std::string buffer;
    EXPECT_EQ(DecodeToUtf8(c.input, c.encoding, buffer), c.want) << testing::PrintToString(c.input);
  }
}

// Other capitals or a missing hyphen give no encoding rather than a guess.
TEST(TextEncodingTest, NamesAreMatchedExactly) {
  EXPECT_EQ(ParseTextEncoding("utf-8"), TextEncoding::kUtf8);
  EXPECT_EQ(ParseTextEncoding("latin-1"), TextEncoding::kLatin1);
  EXPECT_EQ(ParseTextEncoding("UTF-8"), std::nullopt);
  EXPECT_EQ(ParseTextEncoding("windows-1252"), TextEncoding::kWindows1252);
  EXPECT_EQ(ParseTextEncoding("utf-16"), TextEncoding::kUtf16);
  EXPECT_EQ(ParseTextEncoding("utf8"), std::nullopt);
}

}  // namespace
}  // namespace corvane::util
