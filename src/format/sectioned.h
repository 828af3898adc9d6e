// Sectioned CSV and TSV output: records grouped by one column, each group written as an optional
// title line, the header line and its rows, groups separated by one blank line.
#pragma once

#include <string>
#include <vector>

#include "format/format.h"
#include "model/spec.h"

namespace corvane::format {

// `fields` encoded as one delimited line ending in LF, quoted as the CSV and TSV writers quote.
// Fails only for a delimiter that cannot separate fields: "invalid delimiter %q".
util::Result<std::string> delimLine(const std::vector<std::string>& fields, char delimiter);

// Appends the sectioned text of `records` to `out` in one piece, or nothing on failure.
// Groups come in the order their `section->by` value first occurs; a group's title is
// SubstituteTokens of `section->title_template` with the group's first record's columns plus
// {section} (01, 02, ...) and {section_index} (1, 2, ...), written unquoted. No records: nothing.
// Messages: "sectioned: nil section config", "sectioned: no columns to write",
// "sectioned: headers length %d does not match columns length %d",
// "sectioned: encoding header: %w", "sectioned: encoding section %q row %d: %w".
util::Status WriteSectioned(std::string& out, const std::vector<Record>& records,
                            const std::vector<std::string>& columns,
                            const std::vector<std::string>* headers,
                            const model::Section* section, char delimiter);

}  // namespace corvane::format
