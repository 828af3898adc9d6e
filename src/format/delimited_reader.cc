// The CSV and TSV readers. The input is parsed (delimited_parser.cc) and split into the heading
// rows above the header, the table, and the closing rows below it: rows of the header's width
// are records, and the first row of another width either starts a footer (it and every row after
// it are narrower than the header) or fails the read. Where the header row is given, records are
// handed on as their rows are parsed; detecting the header takes the whole input first. The
// writer is delimited_writer.cc.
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

util::Result<ReadEachResult> readDelimitedEach(std::string_view input, char delimiter,
                                               std::int64_t header_row, std::string_view label,
                                               const RecordHandler& each) {
  auto readFail = [&](const util::Error& err) {
    return util::WrapFail(err, fmt::format("{}: reading input: ", label));
  };

  // Where the header row is given, rows come from the parser as it goes, and only the rows
  // above the header and from the first row of another width are kept. Finding the header
  // takes every row first.
  DelimitedParser parser(input, delimiter);
  DelimitedRows all;
  std::size_t taken = 0;
  std::size_t hi;
  if (header_row < 1) {
    auto parsed = ParseDelimited(input, delimiter);
    if (!parsed) return readFail(parsed.error());
    all = std::move(*parsed);
    hi = headerLineIndex(all);
  } else {
    hi = static_cast<std::size_t>(header_row - 1);
  }
  auto next = [&](model::ValueList& row) -> util::Result<bool> {
    if (header_row >= 1) return parser.Next(row);
    if (taken == all.size()) return false;
    row = std::move(all[taken++]);
    return true;
  };

  std::size_t count = 0;  // rows read so far
  model::ValueList row;
  DelimitedRows heading;
  for (;;) {
    auto more = next(row);
    if (!more) return readFail(more.error());
    if (!*more) {
      if (count == 0) return util::Failf("{}: empty input, no header row", label);
      return util::Failf("{}: headerRow {} exceeds the {} rows in the input", label, header_row,
                         count);
    }
    if (count++ == hi) break;
    heading.push_back(std::move(row));
  }

  ReadEachResult result;
  result.matter.Preamble = encodeRows(heading, 0, heading.size(), delimiter);
  const std::vector<std::string> header = row.Strings();
  const std::size_t width = header.size();

  // Each record gets the header's names and its row's values in one go; a header that repeats
  // a name instead builds its records by Set, so that name keeps its first place and last value.
  bool unique_names = true;
  for (std::size_t j = 1; j < width && unique_names; ++j) {
    for (std::size_t k = 0; k < j; ++k) {
      if (header[j] == header[k]) {
        unique_names = false;
        break;
      }
    }
  }
  // Records of a header with distinct names share one layout of those names.
  const auto layout = unique_names ? model::Layout::Make(header) : nullptr;

  // Rows of the header's width are records. The first row of another width starts a footer
  // when it and every row after it are narrower than the header, and fails the read otherwise;
  // the input is read to its end either way, since a parse error anywhere is the one to report.
  bool handing = true;
  DelimitedRows closing;
  std::size_t odd_row = 0, odd_width = 0;  // the first row of another width
  bool broken = false;
  for (;;) {
    auto more = next(row);
    if (!more) return readFail(more.error());
    if (!*more) break;
    ++count;
    if (broken) continue;
    if (!closing.empty()) {
      if (row.size() >= width) {
        broken = true;
      } else {
        closing.push_back(std::move(row));
      }
      continue;
    }
    if (row.size() == width) {
      ++result.records;
      if (!handing) continue;
      if (unique_names) {
        handing = each(Record(layout, std::move(row)));
      } else {
        Record rec;
        for (std::size_t j = 0; j < width; ++j) rec.Set(header[j], row[j]);
        handing = each(std::move(rec));
      }
      continue;
    }
    odd_row = count - 1 - hi;
    odd_width = row.size();
    if (row.size() > width) {
      broken = true;
    } else {
      closing.push_back(std::move(row));
    }
  }
  if (broken) {
    return util::Failf("{}: data row {} has {} fields, want {} (header)", label, odd_row,
                       odd_width, width);
  }
  result.matter.Footer = encodeRows(closing, 0, closing.size(), delimiter);
  return result;
}

util::Result<ReadResult> readDelimitedWithMatter(std::string_view input, char delimiter,
                                                 std::int64_t header_row,
                                                 std::string_view label) {
  ReadResult result;
  auto read = readDelimitedEach(input, delimiter, header_row, label, [&](Record&& rec) {
    result.records.push_back(std::move(rec));
    return true;
  });
  if (!read) return util::Fail(read.error());
  result.matter = std::move(read->matter);
  return result;
}

util::Result<ReadResult> DelimitedReader::ReadWithMatter(std::string_view input) const {
  return readDelimitedWithMatter(input, delimiter_, header_row_, name_);
}

util::Result<ReadEachResult> DelimitedReader::ReadEach(std::string_view input,
                                                       const RecordHandler& each) const {
  return readDelimitedEach(input, delimiter_, header_row_, name_, each);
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
