// Preamble and footer rendering and token substitution. The token scan is the leftmost-first
// match of \{([^{}]*)\} done by hand: from each opening brace, the name runs to the next brace;
// a closing one completes the token, another opening one restarts the match there.
//
// Tested by tests/format/matter_test.cc.
#include "format/matter.h"

#include <algorithm>

#include <fmt/format.h>

namespace corvane::format {

namespace {

// Shared by banner and footerBlock. With null `values` a line is copied verbatim, so braces in
// captured text survive instead of being taken for tokens.
void appendLines(std::string& out, const std::vector<std::string>& lines,
                 const TokenValues* values) {
  for (const std::string& line : lines) {
    out.append(values != nullptr ? SubstituteTokens(line, *values) : line);
    out.push_back('\n');
  }
}

TokenValues timestampValues(const std::tm& now) { return {{"timestamp", TimestampValue(now)}}; }

}  // namespace

std::string SubstituteTokens(std::string_view text, const TokenValues& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;  // text before this is in `out`
  std::size_t open = text.find('{');
  while (open != std::string_view::npos) {
    std::size_t next = text.find_first_of("{}", open + 1);
    // An unclosed brace ends the scan; the append after the loop copies it along with the rest of
    // the text.
    if (next == std::string_view::npos) break;
    // For "{a{b}}", `open` moves from 0 to 2 while `done` stays 0, so "{a" is still copied as
    // plain text before "b" is looked up; the last "}" follows from the tail.
    if (text[next] == '{') {
      open = next;
      continue;
    }
    out.append(text.substr(done, open - done));
    auto it = values.find(text.substr(open + 1, next - open - 1));
    if (it != values.end()) out.append(it->second);
    done = next + 1;
    open = text.find('{', done);
  }
  out.append(text.substr(done));
  return out;
}

std::string TimestampValue(const std::tm& t) {
  // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 prints as
  // 2024-01.
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", t.tm_year + 1900, t.tm_mon + 1,
                     t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

std::string banner(const std::vector<std::string>& lines, const TokenValues* values) {
  if (lines.empty()) return {};
  std::string out;
  appendLines(out, lines, values);
  out.push_back('\n');
  return out;
}

std::string footerBlock(const std::vector<std::string>& lines, const TokenValues* values) {
  if (lines.empty()) return {};
  std::string out = "\n";
  appendLines(out, lines, values);
  return out;
}

std::string RenderPreamble(const std::vector<model::PreambleElement>& elements,
                           const CapturedMatter& captured, const std::tm& now) {
  if (elements.empty()) return {};
  const TokenValues values = timestampValues(now);
  std::string out;
  // Line feeds written so far, so the next element begins on line `counter` + 1. Whatever is
  // appended to `out` must be counted here too, or later "start_row" padding shifts.
  std::int64_t counter = 0;
  auto add = [&](const std::string& block) {
    out.append(block);
    counter += std::count(block.begin(), block.end(), '\n');
  };
  for (const model::PreambleElement& e : elements) {
    if (e.type == "lines") {
      add(banner(e.lines, &values));
    } else if (e.type == "start_row") {
      // After a one-line banner `counter` is 2 (the line and its blank), so start_row 5 adds 5 - 2
      // - 1 = 2 blank lines. A row already reached or passed adds nothing.
      if (e.start_row > counter + 1) {
        std::int64_t gap = e.start_row - counter - 1;
        out.append(static_cast<std::size_t>(gap), '\n');
        counter += gap;
      }
    } else if (e.type == "passthrough") {
      const auto& lines = captured.Preamble;
      std::size_t n = lines.size();
      // With five captured lines, length 2 copies two; 0, a negative length or 9 copies all five.
      if (e.length > 0 && static_cast<std::uint64_t>(e.length) < lines.size()) {
        n = static_cast<std::size_t>(e.length);
      }
      add(banner(std::vector<std::string>(lines.begin(), lines.begin() + n), nullptr));
    }
  }
  return out;
}

std::string RenderFooter(const model::Footer* footer, const CapturedMatter& captured,
                         std::int64_t record_count, const std::tm& now) {
  if (footer == nullptr) return {};
  if (footer->mode == "lines") {
    const TokenValues values = timestampValues(now);
    return footerBlock(footer->lines, &values);
  }
  if (footer->mode == "passthrough") return footerBlock(captured.Footer, nullptr);
  if (footer->mode == "marker") {
    if (!footer->marker || footer->marker->text.empty()) return {};
    TokenValues values = timestampValues(now);
    // Without this entry a {count} in the marker text is replaced by empty text, not left as
    // written.
    if (footer->marker->count) values["count"] = std::to_string(record_count);
    return "\n" + SubstituteTokens(footer->marker->text, values) + "\n";
  }
  return {};
}

// Must agree with the branches of RenderPreamble and RenderFooter that read `captured`: another
// element type or mode that uses it has to be added here as well.
bool UsesCapturedMatter(const model::Output& out) {
  for (const model::PreambleElement& el : out.preamble) {
    if (el.type == "passthrough") return true;
  }
  return out.footer && out.footer->mode == "passthrough";
}

}  // namespace corvane::format
