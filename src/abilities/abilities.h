// What each file format can do, in one table: which output formats group rows into sections or
// carry a preamble and footer, which source formats hand back the lines above and below their
// table, the extension of an output file, and whether an output's rows can be encoded while they
// are routed, which source keys a format's reader takes, and how much memory its reader needs per
// input byte. Spec validation (model), the format layer and the runner read it, so a format's
// abilities are stated once; it includes nothing of the project, so any of them may include it.
//
// Tested by tests/abilities/abilities_test.cc.
#pragma once

#include <array>
#include <string_view>

namespace corvane::abilities {

struct Format {
  std::string_view name;          // as a spec names it (source.format, target.format)
  std::string_view extension;     // of an output file in this format; empty: not an output format
  bool sections = false;          // as an output: rows grouped into titled sections
  bool matter = false;            // as an output: a preamble above and a footer below the table
  bool captures_heading = false;  // as a source: hands back the lines above its table
  bool captures_closing = false;  // as a source: hands back the lines below its table
  // As an output without sections whose rows keep their routed order: each row is encoded
  // while it is routed, so the output's records are never built.
  bool streams_rows = false;
  // As a source: takes the delimited-text dialect keys (delimiter, commentPrefix, lazyQuotes).
  bool dialect = false;
  // As a source: takes the encoding key (text decoded to UTF-8 before it is read).
  bool text_encoding = false;
  // As a source: takes the sheet key (which sheet of a workbook is read).
  bool sheets = false;
  // As a source: takes the layout keys of a report reader (pdfTemplateFile, pdfColumnAliases).
  bool layouts = false;
  // As a source: the peak memory reading and converting a file takes beyond a one-row file, per
  // byte of input, as bench/read_expansion.sh measures it. A run refuses an input larger than
  // its share of the memory available divided by this.
  double read_expansion = 1;
};

// One row per format, kept as a table.
// clang-format off
inline constexpr std::array<Format, 6> kFormats = {{
    {.name = "csv", .extension = "csv", .sections = true, .matter = true,
     .captures_heading = true, .captures_closing = true, .streams_rows = true, .dialect = true,
     .text_encoding = true, .read_expansion = 5.5},
    {.name = "tsv", .extension = "tsv", .sections = true, .matter = true,
     .captures_heading = true, .captures_closing = true, .streams_rows = true, .dialect = true,
     .text_encoding = true, .read_expansion = 5.4},
    {.name = "json", .extension = "json", .read_expansion = 7.5},
    {.name = "excel", .extension = "xlsx", .sheets = true, .read_expansion = 17},
    {.name = "pdf", .extension = "pdf", .sections = true, .matter = true, .layouts = true,
     .read_expansion = 70},
    {.name = "fixedwidth", .extension = "", .captures_heading = true, .text_encoding = true,
     .read_expansion = 4.7},
}};
// clang-format on

// The abilities of the format named exactly `name`; null for a name the table lacks.
constexpr const Format* Find(std::string_view name) {
  for (const Format& f : kFormats) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Each ability of a format by name; a name the table lacks has none of them.
constexpr bool HasSections(std::string_view name) {
  const Format* f = Find(name);
  return f != nullptr && f->sections;
}
constexpr bool HasMatter(std::string_view name) {
  const Format* f = Find(name);
  return f != nullptr && f->matter;
}
constexpr bool CapturesHeading(std::string_view name) {
  const Format* f = Find(name);
  return f != nullptr && f->captures_heading;
}
constexpr bool CapturesClosing(std::string_view name) {
  const Format* f = Find(name);
  return f != nullptr && f->captures_closing;
}
constexpr bool StreamsRows(std::string_view name) {
  const Format* f = Find(name);
  return f != nullptr && f->streams_rows;
}
constexpr bool TakesDialect(std::string_view name) {
  const Format* f = Find(name);
  return f != nullptr && f->dialect;
}
constexpr bool TakesEncoding(std::string_view name) {
  const Format* f = Find(name);
  return f != nullptr && f->text_encoding;
}
constexpr bool TakesSheet(std::string_view name) {
  const Format* f = Find(name);
  return f != nullptr && f->sheets;
}
constexpr bool TakesLayouts(std::string_view name) {
  const Format* f = Find(name);
  return f != nullptr && f->layouts;
}

// The memory reading a file in format `name` takes per input byte: the table's factor, or 1 for a
// format the table lacks (a reader registered under a name of its own, never measured).
constexpr double ReadExpansion(std::string_view name) {
  const Format* f = Find(name);
  return f != nullptr ? f->read_expansion : 1;
}

// The extension of an output file in format `name`: the table's, or the name itself for a
// format the table lacks (a writer registered under a name of its own).
constexpr std::string_view Extension(std::string_view name) {
  const Format* f = Find(name);
  return f != nullptr && !f->extension.empty() ? f->extension : name;
}

}  // namespace corvane::abilities
