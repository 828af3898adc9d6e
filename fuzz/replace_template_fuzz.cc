// Fuzzes regex replacement and its $ template: the input is a pattern, a line feed, a template,
// a line feed, and the text to replace in. The replacement must never read outside the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/regex.h"
#include "transform/regex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\n');
  if (first == std::string_view::npos || first > 256) return 0;
  const std::size_t second = input.find('\n', first + 1);
  if (second == std::string_view::npos) return 0;
  auto re = corvane::model::CompilePattern(input.substr(0, first));
  if (!re) return 0;
  const corvane::transform::Replacer replacer(*re, input.substr(first + 1, second - first - 1));
  (void)replacer.ReplaceAll(input.substr(second + 1));
  return 0;
}
