// The _xHHHH_ escapes of workbook strings. XML 1.0 cannot carry most control characters, so
// workbooks write them as _x0001_ (and a literal "_x0041_" as "_x005F_x0041_", escaping its
// underscore). Readers decode them; our writer encodes every character XML cannot hold.
#pragma once

#include <string>
#include <string_view>

namespace corvane::format::xlsx {

// Replaces each _xHHHH_ (four hex digits, either case) with its character; a code that is no
// valid character (a surrogate) becomes U+FFFD.
void UnescapeCellText(std::string& text);

// Appends `text` (valid UTF-8) as XML character data: &, < and > as entities; characters
// XML 1.0 cannot hold (controls other than tab and line feed, carriage return, U+FFFE, U+FFFF)
// and the underscore of any "_xHHHH_" already in the text as _xHHHH_ escapes.
void AppendEscapedCellText(std::string& out, std::string_view text);

}  // namespace corvane::format::xlsx
