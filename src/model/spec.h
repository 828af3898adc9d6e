// The transform spec: the JSON document a user writes to say how to read one kind of input file
// and which output files to make from it. ParseSpec decodes and validates it; afterwards the Spec
// is read-only and shared by every worker (an output filter's compiled state is added once by the
// engine, before any record is processed).
//
// Field names follow the JSON keys (snake_case for mapping and output settings, the schema's
// lowerCamelCase keys written here in snake_case: headerRow -> header_row).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/predicate.h"
#include "util/error.h"
#include "util/json.h"

namespace corvane::model {

struct Column {
  std::string name;
  std::string header;  // label in an output's header; empty: `name`
  std::string type;    // kept, unused
  // "dateLayout": how the column's values write a date, in the date-layout notation of
  // date_reformat; empty: not given. Lets a workbook hold those values as date cells.
  std::string date_layout;
};

struct FixedWidthField {
  std::string name;
  std::int64_t width = 0;
};

// Optional settings of a "pdf" target ("target.pdf"). Absent keys leave the report as the
// default layout draws it.
struct PdfFlags {
  std::string column;                 // an output column
  std::vector<std::string> values;    // rows holding one of these are drawn in bold
  std::vector<std::string> critical;  // ... and these also tinted
};

struct PdfTarget {
  std::string letterhead_image;               // "letterheadImage": a PNG or JPEG file
  std::string letterhead_image_data;          // its bytes, read with the spec file
  std::vector<std::string> letterhead_lines;  // "letterheadLines": up to 4
  std::string brand_color;                    // "brandColor": "#RRGGBB"
  bool page_header = false;                   // "pageHeader"
  std::optional<std::string> page_footer;     // "pageFooter": present means a footer
  std::string layout;                         // "fit" or empty
  std::string page_size;                      // "A4", "Letter" or empty (A4)
  std::string orientation;                    // "portrait", "landscape" or empty (portrait)
  std::optional<PdfFlags> flags;
};

// Optional settings of an "excel" target ("target.excel").
struct ExcelTarget {
  bool styled = false;     // bold frozen header, autofilter, widths from content
  std::string cell_types;  // "cellTypes": "infer" or empty (every cell text)
};

// Optional settings of a "json" target ("target.json").
struct JsonTarget {
  bool pretty = false;     // indented
  std::string cell_types;  // "cellTypes": "infer" or empty (every value a string)
};

struct Schema {
  std::string format;
  std::vector<Column> columns;
  std::int64_t header_row = 0;  // "headerRow"
  std::string pdf_template;     // "pdfTemplate"
  // A layout template of the lab's own (pdf): "pdfTemplateFile", a JSON file of the built-in
  // templates' shape, and its bytes, read with the spec file.
  std::string pdf_template_file;
  std::string pdf_template_file_data;
  // "pdfColumnAliases" (pdf): extra header words per column of the generic detector, in the
  // order the document gives the columns.
  std::vector<std::pair<std::string, std::vector<std::string>>> pdf_column_aliases;
  std::vector<FixedWidthField> fixed_width_fields;  // "fixedWidthFields"
  std::int64_t skip_lines = 0;                       // "skipLines"
  // Dialect of delimited text (csv, tsv; the encoding also fixedwidth). Absent: a comma or tab,
  // UTF-8, no comment lines, strict quotes.
  std::optional<std::string> delimiter;  // "delimiter"
  std::optional<std::string> encoding;   // "encoding"
  std::string comment_prefix;            // "commentPrefix"; empty: none
  bool lazy_quotes = false;              // "lazyQuotes"
  // The workbook sheet to read (excel): "sheet" given as a name, or as a 1-based position.
  // Neither: the first sheet.
  std::optional<std::string> sheet_name;
  std::optional<std::int64_t> sheet_position;
  // The largest input the run reads (source), in place of the bound worked out from the memory
  // available; absent: that bound.
  std::optional<std::int64_t> max_input_bytes;  // "maxInputBytes"
  // Target only: the writer's optional settings, each kept only when its key is given.
  std::optional<PdfTarget> pdf;
  std::optional<ExcelTarget> excel;
  std::optional<JsonTarget> json;

  // The `name` of each column, in order.
  std::vector<std::string> ColumnNames() const;
  // For each column, its `header` when not empty, else its `name`.
  std::vector<std::string> HeaderLabels() const;
};

// The outcome of Mapping::ResolveSource.
enum class SourceMatch : int {
  kExact = 0,       // SourceMatchExact
  kNormalized = 1,  // SourceMatchNormalized
  kNone = 2,        // SourceMatchNone
  kAmbiguous = 3,   // SourceMatchAmbiguous
};

struct Mapping {
  std::string op;
  std::string source;
  std::vector<std::string> source_aliases;
  std::string target;
  std::vector<std::string> targets;
  std::string config;  // the JSON text of the value exactly as written; empty when absent

  // `source` when not empty, then each non-empty alias in order (repeats kept).
  std::vector<std::string> SourceCandidates() const;
  // Binds the source to a column of `header` (a row's columns or an input's header).
  std::pair<std::string, SourceMatch> ResolveSource(const std::vector<std::string>& header) const;
};

struct Section {
  std::string by;
  std::vector<std::string> preamble;  // older form; moved into the output's preamble on decoding
  std::string title_template;
  bool continuous_numbering = false;
};

struct InjectRow {
  // Column -> value in the order the document gives them.
  std::vector<std::pair<std::string, std::string>> values;
};

struct Inject {
  std::string dedup_on;
  std::vector<InjectRow> rows;
  bool per_section = false;
};

struct Sort {
  std::string by;
  std::vector<std::string> order;
};

struct PreambleElement {
  std::string type;  // "lines", "start_row" or "passthrough"
  std::vector<std::string> lines;
  std::int64_t start_row = 0;
  std::int64_t length = 0;
};

struct FooterMarker {
  std::string text;
  bool count = false;
};

struct Footer {
  std::string mode;  // "lines", "marker" or "passthrough"
  std::vector<std::string> lines;
  std::optional<FooterMarker> marker;
};

struct Output {
  std::string name;
  std::optional<Predicate> filter;
  std::vector<Mapping> mappings;
  bool pad_unrouted = false;
  std::optional<Section> section;
  std::optional<Inject> inject;
  std::optional<Sort> sort;
  std::vector<PreambleElement> preamble;
  std::optional<Footer> footer;
  Schema target;
};

struct Spec {
  std::string id;
  std::string version;
  Schema source;
  std::vector<Mapping> mappings;
  std::vector<Output> outputs;

  // The first broken validation rule, with its message beginning "spec: ".
  util::Status Validate() const;
};

// Decodes and validates a spec file's bytes. Decoding failures read "spec: invalid JSON: ...";
// validation failures are Validate's messages unchanged.
util::Result<Spec> ParseSpec(std::string_view data);

// The decoding half of ParseSpec, over a document already parsed from `text` (mapping configs
// are kept as slices of it). Errors read as ParseSpec's decoding errors; nothing is validated.
util::Result<Spec> DecodeSpec(const util::json::Value& doc, std::string_view text);

// Splits at runs of Unicode white space, joins the pieces with one blank, lower-cases.
std::string NormalizeColumn(std::string_view s);

}  // namespace corvane::model
