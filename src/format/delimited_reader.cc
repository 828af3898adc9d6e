// The CSV and TSV readers. The input is parsed whole (delimited_parser.cc), then split into the
// heading rows above the header, the table, and the closing rows below it: rows of the header's
// width are records, and the first row of another width either starts a footer (it and every row
// after it are narrower than the header) or fails the read. The writer is delimited_writer.cc.
//
// Tested by tests/format/delimited_reader_test.cc.
#include "format/delimited.h"

#include <algorithm>

#include "util/text.h"

namespace corvane::format {

namespace {

// Whether `field` is empty after trimming white space; most fields show a non-blank ASCII byte
// at once, and only text of blanks and non-ASCII bytes needs the Unicode rule.
bool isBlank(std::string_view field) {
  for (char c : field) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x80) return util::TrimSpace(field).empty();
    if (b != ' ' && (b < '\t' || b > '\r')) return false;
  }
  return true;
}

// headerLineIndex for rows of any list type of string-like fields.
template <class Rows>
std::size_t headerIndex(const Rows& rows) {
  const std::size_t count = rows.size();
  std::vector<std::size_t> total(count), non_empty(count);
  std::size_t full_width = 0, width = 0;
  for (std::size_t i = 0; i < count; ++i) {
    total[i] = rows[i].size();
    std::size_t k = 0;
    for (const auto& field : rows[i]) k += !isBlank(std::string_view(field));
    non_empty[i] = k;
    full_width = std::max(full_width, total[i]);
    width = std::max(width, k);
  }
  if (width == 0) return 0;
  const std::size_t threshold = std::max<std::size_t>(width - 1, 2);
  for (std::size_t j = 0; j < count; ++j) {
    if (total[j] != full_width || non_empty[j] < threshold) continue;
    for (std::size_t k = j + 1; k < count; ++k) {
      if (total[k] == full_width) return j;
    }
    return 0;
  }
  return 0;
}

}  // namespace

std::size_t headerLineIndex(const DelimitedRows& rows) { return headerIndex(rows); }

std::size_t headerLineIndex(const std::vector<std::vector<std::string>>& rows) {
  return headerIndex(rows);
}

bool trailingFooter(const DelimitedRows& rows, std::size_t start, std::size_t width) {
  for (std::size_t i = start; i < rows.size(); ++i) {
    if (rows[i].size() >= width) return false;
  }
  return true;
}

std::vector<std::string> encodeRows(const DelimitedRows& rows, std::size_t begin, std::size_t end,
                                    char delimiter) {
  std::vector<std::string> lines;
  lines.reserve(end > begin ? end - begin : 0);
  for (std::size_t i = begin; i < end; ++i) {
    std::string line;
    appendRow(line, rows[i], delimiter);
    line.pop_back();  // the line feed
    lines.push_back(std::move(line));
  }
  return lines;
}

util::Result<ReadResult> readDelimitedWithMatter(std::string_view input, char delimiter,
                                                 std::int64_t header_row,
                                                 std::string_view label) {
  auto parsed = ParseDelimited(input, delimiter);
  if (!parsed) return util::WrapFail(parsed.error(), fmt::format("{}: reading input: ", label));
  DelimitedRows& rows = *parsed;
  if (rows.empty()) return util::Failf("{}: empty input, no header row", label);

  std::size_t hi;
  if (header_row < 1) {
    hi = headerLineIndex(rows);
  } else if (static_cast<std::uint64_t>(header_row) > rows.size()) {
    return util::Failf("{}: headerRow {} exceeds the {} rows in the input", label, header_row,
                       rows.size());
  } else {
    hi = static_cast<std::size_t>(header_row - 1);
  }

  ReadResult result;
  result.matter.Preamble = encodeRows(rows, 0, hi, delimiter);
  const std::vector<std::string> header = rows[hi].Strings();
  const std::size_t width = header.size();

  // Each record gets the header's names and its row's values in one go; a header that repeats
  // a name instead builds its records by Set, so that name keeps its first place and last value.
  const std::vector<std::string>& names = header;
  bool unique_names = true;
  for (std::size_t j = 1; j < width && unique_names; ++j) {
    for (std::size_t k = 0; k < j; ++k) {
      if (names[j] == names[k]) {
        unique_names = false;
        break;
      }
    }
  }

  // Records of a header with distinct names share one layout of those names.
  const auto layout = unique_names ? model::Layout::Make(names) : nullptr;
  result.records.reserve(rows.size() - hi - 1);
  for (std::size_t i = hi + 1; i < rows.size(); ++i) {
    model::ValueList& row = rows[i];
    if (row.size() == width) {
      if (unique_names) {
        result.records.emplace_back(layout, std::move(row));
      } else {
        Record& rec = result.records.emplace_back();
        for (std::size_t j = 0; j < width; ++j) rec.Set(header[j], row[j]);
      }
      continue;
    }
    if (trailingFooter(rows, i, width)) {
      result.matter.Footer = encodeRows(rows, i, rows.size(), delimiter);
      break;
    }
    return util::Failf("{}: data row {} has {} fields, want {} (header)", label, i - hi,
                       row.size(), width);
  }
  return result;
}

util::Result<ReadResult> DelimitedReader::ReadWithMatter(std::string_view input) const {
  return readDelimitedWithMatter(input, delimiter_, header_row_, name_);
}

util::Result<std::vector<Record>> DelimitedReader::Read(std::string_view input) const {
  auto result = ReadWithMatter(input);
  if (!result) return tl::unexpected(std::move(result.error()));
  return std::move(result->records);
}

std::shared_ptr<const Reader> DelimitedReader::Configured(const model::Schema& source) const {
  return std::make_shared<DelimitedReader>(name_, delimiter_, source.header_row);
}

}  // namespace corvane::format
