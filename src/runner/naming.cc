// Output file naming. A character is unsafe unless it is an ASCII letter, digit, '_' or '-'; every
// byte of a multi-byte UTF-8 character (and every invalid byte) is outside that set, so collapsing
// runs of unsafe bytes gives the same result as collapsing runs of unsafe characters.
//
// Tested by tests/runner/naming_test.cc.
#include "runner/naming.h"

#include <vector>

namespace corvane::runner {
namespace {

bool isSafe(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

std::string joinName(const std::vector<std::string_view>& parts, std::string_view ext) {
  std::string name;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) name += '-';
    name += parts[i];
  }
  name += '.';
  name += ext;
  return name;
}

}  // namespace

std::string sanitizeNamePart(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool in_run = false;
  for (unsigned char c : s) {
    if (isSafe(c)) {
      out += static_cast<char>(c);
      in_run = false;
    } else if (!in_run) {
      out += '-';
      in_run = true;
    }
  }
  std::size_t first = out.find_first_not_of('-');
  if (first == std::string::npos) return "";
  std::size_t last = out.find_last_not_of('-');
  return out.substr(first, last - first + 1);
}

std::string outputFileName(std::string_view inputName, std::string_view outputName,
                           std::string_view extension, std::string_view baseName, bool multiFile,
                           bool multiOutput) {
  std::string_view stem = inputName;
  if (std::size_t dot = inputName.rfind('.'); dot != std::string_view::npos) {
    stem = inputName.substr(0, dot);
  }
  const std::string input_base = sanitizeNamePart(stem);
  const std::string out_name = sanitizeNamePart(outputName);
  const std::string base = sanitizeNamePart(baseName);

  if (base.empty()) {
    std::vector<std::string_view> parts;
    if (!input_base.empty()) parts.push_back(input_base);
    parts.push_back(out_name);
    return joinName(parts, extension);
  }

  const bool include_input = multiFile && !input_base.empty();
  bool include_output = multiOutput;
  auto build = [&](bool with_input) {
    std::vector<std::string_view> parts{base};
    if (with_input) parts.push_back(input_base);
    if (include_output) parts.push_back(out_name);
    return joinName(parts, extension);
  };

  std::string name = build(include_input);
  if (name == inputName && !include_output) {
    include_output = true;
    name = build(include_input);
  }
  if (name == inputName && !multiFile) {
    name = build(!input_base.empty());
  }
  return name;
}

}  // namespace corvane::runner
