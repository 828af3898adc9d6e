// Output file names: one name per (input file, spec output) pair, built only from safe
// characters, kept apart where the shape of a run makes a clash likely, and never equal to the
// input's own name when the user chose a base name. Pure functions: no file is looked at.
#pragma once

#include <string>
#include <string_view>

namespace corvane::runner {

// `s` with every maximal run of characters other than ASCII letters, digits, '_' and '-' replaced
// by one hyphen, then leading and trailing hyphens removed. May return the empty string.
std::string sanitizeNamePart(std::string_view s);

// The output's file name (no directory), ending in `extension`. `inputName` is the input's name
// as listed, `baseName`
// the --out-base value after token substitution (empty when not given), `multiFile` whether the
// run has several inputs, `multiOutput` whether the spec has several outputs.
std::string outputFileName(std::string_view inputName, std::string_view outputName,
                           std::string_view extension, std::string_view baseName, bool multiFile,
                           bool multiOutput);

}  // namespace corvane::runner
