// Text in the encodings real input files come in, turned into the UTF-8 the rest of the program
// reads. Pure functions; any thread may call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::util {

enum class TextEncoding { kUtf8, kLatin1, kWindows1252, kUtf16 };

// The encoding a source's `encoding` setting names: "utf-8", "latin-1", "windows-1252" or
// "utf-16", spelled exactly so (lower case, as every fixed word of a spec); nullopt for any
// other name.
std::optional<TextEncoding> ParseTextEncoding(std::string_view name);

// The names ParseTextEncoding takes, for messages: "utf-8, latin-1, windows-1252, utf-16".
std::string_view TextEncodingNames();

// `input` as UTF-8. A UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian) at the
// start selects UTF-16 whatever `encoding` says, and the mark is dropped; UTF-16 without a mark
// is little-endian. Unpaired surrogates and a final odd byte become U+FFFD. UTF-8 input without
// such a mark is returned as it is (a view of `input`, no copy); anything else is decoded into
// `buffer`, which the result then views.
std::string_view DecodeToUtf8(std::string_view input, TextEncoding encoding, std::string& buffer);

}  // namespace corvane::util
