// CSV and TSV: the delimited readers (records plus the heading and closing lines around the
// table) and writers, and the line encoding they share with the sectioned writer.
//
// Readers and writers hold only their name and settings (delimiter, header row, the reader's
// dialect and encoding); they are immutable, and workers share them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/delimited_parser.h"
#include "format/format.h"
#include "util/text_encoding.h"

namespace corvane::format {

// Inputs from this size on may be read in two parts at once (DelimitedReader::CutFrom).
inline constexpr std::size_t kSplitBytes = std::size_t{4} << 20;

// How a delimited reader reads: the header row and the text's dialect and encoding.
struct DelimitedSettings {
  // Counts parsed rows from 1 (empty lines and comment lines are not rows); 0 or less asks for
  // detection by headerLineIndex.
  std::int64_t header_row = 0;
  Dialect dialect;  // cr_line_ends is worked out per input
  util::TextEncoding encoding = util::TextEncoding::kUtf8;
};

// Reads delimited text; "csv" with a comma, "tsv" with a tab, unless the settings name another
// delimiter. An input whose header row is given, with CutFrom bytes or more below the header, is
// read in two parts at once when the handler offers a second and the dialect allows it (see
// readDelimited).
class DelimitedReader : public Reader {
 public:
  DelimitedReader(std::string name, DelimitedSettings settings, std::size_t cut_from = kSplitBytes)
      : name_(std::move(name)), settings_(std::move(settings)), cut_from_(cut_from) {}
  DelimitedReader(std::string name, char delimiter, std::int64_t header_row,
                  std::size_t cut_from = kSplitBytes)
      : DelimitedReader(std::move(name), settingsFor(delimiter, header_row), cut_from) {}

  std::string_view Format() const override { return name_; }
  char Delimiter() const { return settings_.dialect.delimiter; }
  std::int64_t HeaderRow() const { return settings_.header_row; }
  const DelimitedSettings& Settings() const { return settings_; }
  std::size_t CutFrom() const { return cut_from_; }

  // See readDelimited.
  util::Result<ReadSummary> Read(std::string_view input, RecordHandler& each) const override;
  bool MayCut(std::size_t input_bytes) const override {
    return input_bytes >= cut_from_ && cuttableDialect(settings_.dialect);
  }
  // A copy with the header row and the dialect taken from the source schema (headerRow,
  // delimiter, encoding, commentPrefix, lazyQuotes); the format's own delimiter when the schema
  // names none. The schema must be valid.
  std::shared_ptr<const Reader> Configured(const model::Schema& source) const override;

 private:
  static DelimitedSettings settingsFor(char delimiter, std::int64_t header_row) {
    DelimitedSettings settings;
    settings.header_row = header_row;
    settings.dialect.delimiter = delimiter;
    return settings;
  }

  std::string name_;
  DelimitedSettings settings_;
  std::size_t cut_from_;
};

class CSVReader final : public DelimitedReader {
 public:
  explicit CSVReader(std::int64_t header_row = 0) : DelimitedReader("csv", ',', header_row) {}
};

class TSVReader final : public DelimitedReader {
 public:
  explicit TSVReader(std::int64_t header_row = 0) : DelimitedReader("tsv", '\t', header_row) {}
};

// Writes a header line and one line per record (see writeDelimited).
class DelimitedWriter : public Writer {
 public:
  DelimitedWriter(std::string name, char delimiter)
      : name_(std::move(name)), delimiter_(delimiter) {}
  std::string_view Format() const override { return name_; }
  char Delimiter() const { return delimiter_; }
  util::Status Write(std::string& out, const std::vector<Record>& records,
                     const std::vector<std::string>& columns,
                     const std::vector<std::string>* headers) const override;
  // Plain outputs stream their rows as they are routed; sectioned ones are written whole
  // (delimited_encoder.cc).
  util::Result<std::unique_ptr<const OutputEncoder>> NewEncoder(
      const model::Output& out) const override;

 private:
  std::string name_;
  char delimiter_;
};

class CSVWriter final : public DelimitedWriter {
 public:
  CSVWriter() : DelimitedWriter("csv", ',') {}
};

class TSVWriter final : public DelimitedWriter {
 public:
  TSVWriter() : DelimitedWriter("tsv", '\t') {}
};

// --- reading ---

// Parses `input` and splits its rows into the table (header row plus data rows of the header's
// width), handed to `each` as records (see Reader::Read), and the heading rows above and the
// closing rows below it, each re-encoded as one line by encodeRows. The input is first turned
// into UTF-8 (util::DecodeToUtf8); text without any LF has its CRs end lines (crOnlyLineEnds).
// A header that ends in k empty fields over a first data row of exactly k fields fewer loses
// those k fields. Only an input whose header row is given, with `cut_from` bytes or more below
// the header, in a dialect the cut allows (cuttableDialect), is cut in two for
// each.SecondPart(): just after a line feed near the middle that ends a row (an even number of
// quotes before it, counted from the header's end). Messages begin with `label` and a colon:
// "%s: reading input: %w", "%s: empty input, no header row",
// "%s: headerRow %d exceeds the %d rows in the input",
// "%s: data row %d has %d fields, want %d (header)". An input of no records whose rows below
// the header were all taken as closing lines is read with the warning "no data rows: %d row(s)
// below the header were read as closing lines".
util::Result<ReadSummary> readDelimited(std::string_view input, const DelimitedSettings& settings,
                                        std::string_view label, RecordHandler& each,
                                        std::size_t cut_from = kSplitBytes);

// The 0-based index of the row that looks like the header of the widest table: the first row of
// the greatest field count with at least max(2, widest non-blank count - 1) non-blank fields that
// has another row of that field count below it, or that ends in k empty fields over a row of
// exactly k fields fewer; 0 when there is none. Shared with the Excel reader.
std::size_t headerLineIndex(const DelimitedRows& rows);
std::size_t headerLineIndex(const std::vector<std::vector<std::string>>& rows);

// Rows [begin, end) each encoded as one delimited line without its line feed.
std::vector<std::string> encodeRows(const DelimitedRows& rows, std::size_t begin, std::size_t end,
                                    char delimiter);

// --- writing ---

// Whether `delimiter` can separate fields: anything but a quote, CR, LF or a byte above 0x7F.
bool validDelimiter(char delimiter);

// Appends one field: unchanged, or in double quotes (inner quotes doubled) when it holds the
// delimiter, a quote, CR or LF, begins with a Unicode white-space character, or is exactly "\.".
void appendField(std::string& out, std::string_view field, char delimiter);

// Appends the fields joined by the delimiter and one LF. A row that is one empty field is
// written as "" so that it does not become an empty line, which readers skip.
void appendRow(std::string& out, std::span<const std::string> fields, char delimiter);
void appendRow(std::string& out, const model::ValueList& fields, char delimiter);

// Appends the header labels (`headers`, or `columns` when null) as one line, then one line per
// record with GetOr(column) for each column. Fails before appending anything with
// "%s: no columns to write" or "%s: headers length %d does not match columns length %d"
// (`format` first), or "%s: invalid delimiter %q".
util::Status writeDelimited(std::string& out, const std::vector<Record>& records,
                            const std::vector<std::string>& columns,
                            const std::vector<std::string>* headers, char delimiter,
                            std::string_view format);

// The lines writeDelimited writes for `records`, without the header line or its checks (the
// delimiter must be valid): for callers that encode one list in parts.
void appendRecordLines(std::string& out, std::span<const Record> records,
                       const std::vector<std::string>& columns, char delimiter);

// The header line of writeDelimited alone, with the same checks and messages.
util::Status writeDelimitedHeader(std::string& out, const std::vector<std::string>& columns,
                                  const std::vector<std::string>* headers, char delimiter,
                                  std::string_view format);

// Encodes rows one at a time onto the end of a string, each line exactly as writeDelimited
// encodes a record: for rows handed over as they are produced rather than as a list. Lines
// collect in a block of the encoder's own (it is large: keep it on the heap) and reach the
// string when the block fills and at Finish. The delimiter must be valid (validDelimiter).
class RowEncoder {
 public:
  // `expected` is about how many bytes the rows will take; the string reserves that much at
  // once (untouched room costs no memory).
  RowEncoder(std::string& out, char delimiter, std::size_t expected);
  ~RowEncoder();
  RowEncoder(const RowEncoder&) = delete;
  RowEncoder& operator=(const RowEncoder&) = delete;

  // One line of `values`.
  void Add(std::span<const std::string_view> values);
  // Appends the lines still in the block to the string.
  void Finish();

 private:
  struct Block;
  std::unique_ptr<Block> block_;
};

}  // namespace corvane::format
