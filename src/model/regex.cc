// Pattern compilation for user-written regular expressions. Tested by
// tests/model/regex_test.cc.
//
// This RE2 only knows the (?P<name>re) spelling of a named group, so (?<name>re) is rewritten
// to it first. The rewrite walks the pattern once, tracking escapes, \Q...\E literal runs and
// character classes, so a "(?<" that is literal text is left alone; (?<= and (?<! are left for
// RE2 to refuse as look-behind. \C (any single byte) could split a UTF-8 sequence and is not
// part of the syntax we accept, so it is refused during the same walk.
#include "model/regex.h"

#include <re2/re2.h>

#include <string>

namespace corvane::model {

namespace {

// The pattern with named groups respelled, or an error for \C.
util::Result<std::string> rewritePattern(std::string_view p) {
  std::string out;
  out.reserve(p.size() + 8);
  bool in_class = false;
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '\\') {
      if (i + 1 >= p.size()) {  // trailing backslash: RE2 reports it
        out += c;
        ++i;
        continue;
      }
      const char next = p[i + 1];
      if (next == 'C') return util::Fail("invalid escape sequence: \\C");
      if (next == 'Q' && !in_class) {
        // Literal text up to \E (or the end); copied unchanged.
        const std::size_t end = p.find("\\E", i + 2);
        const std::size_t stop = end == std::string_view::npos ? p.size() : end + 2;
        out.append(p.substr(i, stop - i));
        i = stop;
        continue;
      }
      out.append(p.substr(i, 2));
      i += 2;
      continue;
    }
    if (in_class) {
      if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {
        // A POSIX class such as [:alpha:] inside a bracket expression.
        const std::size_t end = p.find(":]", i + 2);
        if (end != std::string_view::npos) {
          out.append(p.substr(i, end + 2 - i));
          i = end + 2;
          continue;
        }
      }
      if (c == ']') in_class = false;
      out += c;
      ++i;
      continue;
    }
    if (c == '[') {
      // A ']' right after '[' or '[^' is a literal member, not the end of the class.
      in_class = true;
      out += c;
      ++i;
      if (i < p.size() && p[i] == '^') out += p[i++];
      if (i < p.size() && p[i] == ']') out += p[i++];
      continue;
    }
    if (p.substr(i, 3) == "(?<" && i + 3 < p.size() && p[i + 3] != '=' && p[i + 3] != '!') {
      out += "(?P<";
      i += 3;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

util::Result<std::shared_ptr<const re2::RE2>> CompilePattern(std::string_view pattern) {
  auto rewritten = rewritePattern(pattern);
  if (!rewritten) return tl::unexpected(rewritten.error());
  RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_shared<const re2::RE2>(*rewritten, options);
  if (!re->ok()) return util::Fail(re->error());
  return re;
}

}  // namespace corvane::model
