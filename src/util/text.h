// Unicode helpers over UTF-8 text: decoding with repair, white space, simple lower-casing.
// Invalid UTF-8 decodes one byte at a time as U+FFFD, width 1 (surrogates and overlong forms
// are invalid), the same rule everywhere in the program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::util {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedRune {
  char32_t rune;  // kReplacementChar for an invalid byte
  int width;      // bytes consumed, 1 to 4; 1 for an invalid byte
  bool valid;     // false when the byte at the position was not valid UTF-8
};

// Decodes the code point starting at s[pos]; pos must be < s.size().
DecodedRune DecodeRune(std::string_view s, std::size_t pos);

// Appends the UTF-8 encoding of `r` (a value above U+10FFFF or a surrogate appends U+FFFD).
void AppendRune(std::string& out, char32_t r);

// `s` with every invalid byte replaced by U+FFFD; valid text is returned unchanged.
std::string RepairUtf8(std::string_view s);
bool IsValidUtf8(std::string_view s);

// White space as Unicode defines it: \t \n \v \f \r, blank, U+0085, U+00A0 and the categories
// Zs, Zl and Zp.
bool IsSpace(char32_t r);

// Printable for %q: categories L, M, N, P, S and the ASCII blank.
bool IsPrint(char32_t r);

// Simple (one-to-one) lower-case mapping of every code point; invalid bytes stay as they are.
std::string ToLower(std::string_view s);
char32_t ToLowerRune(char32_t r);
char32_t ToUpperRune(char32_t r);

// Case-insensitive equality under simple case folding, as JSON keys are matched.
bool EqualFold(std::string_view a, std::string_view b);

// `s` without leading and trailing white space.
std::string_view TrimSpace(std::string_view s);

// The pieces of `s` between runs of white space, empty pieces dropped.
std::vector<std::string_view> SplitSpace(std::string_view s);

// Number of code points in `s` (each invalid byte counts as one).
std::size_t RuneCount(std::string_view s);

}  // namespace corvane::util
