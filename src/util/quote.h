// Text forms of values inside messages: Quote is the %q form, ListText the %v form of a list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::util {

// `s` in double quotes with the escapes of a double-quoted string literal: \" and \\; \a \b \f
// \n \r \t \v; other bytes below 0x20, 0x7F and each byte of invalid UTF-8 as \xhh; other
// non-printable code points as \uhhhh (\Uhhhhhhhh above U+FFFF); printable characters
// (Unicode letters, marks, numbers, punctuation, symbols and the ASCII blank) as they are.
// Hex digits are lower case.
std::string Quote(std::string_view s);

// The items separated by one blank inside square brackets: ["--in", "--out"] gives "[--in --out]".
std::string ListText(const std::vector<std::string>& items);

}  // namespace corvane::util
