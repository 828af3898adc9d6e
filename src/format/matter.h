// Preamble and footer text around an output's table, and the token substitution that every
// templated text of the program uses (matter lines, section titles, output base names).
//
// All functions are pure: they build their own values and output, so workers call them at once.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.h"
#include "model/spec.h"

namespace corvane::format {

// Token name -> replacement text.
using TokenValues = std::map<std::string, std::string, std::less<>>;

// `text` with every token replaced. A token is a match of \{([^{}]*)\} scanning left to right:
// a brace, a run of non-brace characters, a brace. The name between the braces is looked up
// exactly (case-sensitive, untrimmed); a name without a value becomes empty text. Replacement
// text is not scanned again, and braces outside a match stay ("{a{b}}" holds the token "{b}").
std::string SubstituteTokens(std::string_view text, const TokenValues& values);

// "YYYY-MM-DD hh:mm:ss" of `t`, a broken-down time in the zone the caller chose (the pipeline
// passes local time).
std::string TimestampValue(const std::tm& t);

// Each line followed by LF, then one more LF; empty when there are no lines. Tokens are
// substituted only when `values` is not null.
std::string banner(const std::vector<std::string>& lines, const TokenValues* values);

// One LF, then each line followed by LF; empty when there are no lines. Tokens are substituted
// only when `values` is not null.
std::string footerBlock(const std::vector<std::string>& lines, const TokenValues* values);

// The text above one output's table: "lines" elements as banners with {timestamp}, "start_row"
// padding with blank lines so that the next element starts on that line (counting from 1), and
// "passthrough" copying the first `length` captured heading lines (all when `length` is not
// between 0 and their count) without substitution. Empty when there are no elements.
std::string RenderPreamble(const std::vector<model::PreambleElement>& elements,
                           const CapturedMatter& captured, const std::tm& now);

// The text below one output's table for the footer's mode: "lines" (with {timestamp}),
// "passthrough" (the captured closing lines, unsubstituted) or "marker" (LF, the marker text
// with {timestamp} and, when the marker asks for it, {count} = `record_count`, LF). Empty when
// `footer` is null or gives nothing to write.
std::string RenderFooter(const model::Footer* footer, const CapturedMatter& captured,
                         std::int64_t record_count, const std::tm& now);

// Whether output `out` copies lines its source's reader captured (a "passthrough" preamble
// element or footer): only then are they kept past reading.
bool UsesCapturedMatter(const model::Output& out);

}  // namespace corvane::format
