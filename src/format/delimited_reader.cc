// The CSV and TSV readers. The input is parsed (delimited_parser.cc) and split into the heading
// rows above the header, the table, and the closing rows below it: rows of the header's width
// are records, and the first row of another width either starts a footer (it and every row after
// it are narrower than the header) or fails the read. Where the header row is given, records are
// handed on as their rows are parsed; detecting the header takes the whole input first.
//
// Text as real producers save it is read as they meant it: text that is not UTF-8 (a UTF-16
// byte-order mark, or an encoding the settings name) is decoded into a copy first, text without
// any line feed has its carriage returns end lines, and a header whose trailing empty fields are
// a stray delimiter at its end (the first data row is exactly that many fields shorter) loses
// them. Plain UTF-8 is parsed where it lies, with no pass over it beforehand. The writer is
// delimited_writer.cc.
//
// Tested by tests/format/delimited_reader_test.cc.
#include "format/delimited.h"

#include <algorithm>
#include <optional>

#include "model/shape.h"
#include "util/parallel.h"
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

// How many fields at the end of `row` are empty (not blank: exactly empty).
template <class Row>
std::size_t trailingEmpty(const Row& row) {
  std::size_t k = 0;
  while (k < row.size() && std::string_view(row[row.size() - 1 - k]).empty()) ++k;
  return k;
}

// Whether a header row's trailing empty fields are a stray delimiter at its end: the row below
// has exactly that many fields fewer.
template <class Row>
bool strayTrailingFields(const Row& header, std::size_t width_below) {
  const std::size_t k = trailingEmpty(header);
  return k > 0 && width_below + k == header.size();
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
    if (j + 1 < count && strayTrailingFields(rows[j], total[j + 1])) return j;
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

namespace {

// What reading the table rows of one stretch of the input found. Rows of the header's width are
// records. The first row of another width starts a footer when it and every row after it are
// narrower than the header, and fails the read otherwise; the stretch is read to its end either
// way, since a parse error anywhere is the one to report. (On a cache line of its own: the two
// threads of a cut input count rows in scans that sit side by side.)
struct alignas(64) TableScan {
  std::size_t rows = 0;     // rows read
  std::size_t records = 0;  // rows of the header's width before any other
  std::optional<util::Error> parse_error;
  bool odd = false;          // a row of another width was met
  std::size_t odd_index = 0;  // the first such row, counted from 0 among the stretch's rows
  std::size_t odd_width = 0;
  bool broken = false;  // that row was wider than the header, or a row this wide came after it
  DelimitedRows closing;  // the rows from that row on, while not broken
};

// Reads the rows that `next` yields as table rows of `width` fields, handing each record (built
// by `make` from its row) to `each` until `each` declines.
template <class Next, class Make>
TableScan scanTable(const Next& next, std::size_t width, const Make& make,
                    RecordHandler& each) {
  TableScan scan;
  bool handing = true;
  model::ValueList row;
  for (;;) {
    auto more = next(row);
    if (!more) {
      scan.parse_error = std::move(more.error());
      return scan;
    }
    if (!*more) return scan;
    const std::size_t index = scan.rows++;
    if (scan.broken) continue;
    if (scan.odd) {
      if (row.size() >= width) {
        scan.broken = true;
        scan.closing.clear();
      } else {
        scan.closing.push_back(std::move(row));
      }
      continue;
    }
    if (row.size() == width) {
      ++scan.records;
      if (handing) handing = each.Take(make(std::move(row)));
      continue;
    }
    scan.odd = true;
    scan.odd_index = index;
    scan.odd_width = row.size();
    if (row.size() > width) {
      scan.broken = true;
    } else {
      scan.closing.push_back(std::move(row));
    }
  }
}

// The scan of `first` followed by `second`, as one scan of both stretches would have found.
TableScan joinScans(TableScan first, TableScan second) {
  if (first.parse_error) return first;
  if (second.parse_error) return second;
  TableScan joined = std::move(first);
  if (joined.odd) {
    // Past the first odd row, every row must be narrower than the header: any of the second
    // stretch's records or a wider row there breaks the footer.
    joined.broken = joined.broken || second.records > 0 || second.broken;
    if (!joined.broken) {
      for (model::ValueList& row : second.closing) joined.closing.push_back(std::move(row));
    } else {
      joined.closing.clear();
    }
  } else if (second.odd) {
    joined.odd = true;
    joined.odd_index = joined.rows + second.odd_index;
    joined.odd_width = second.odd_width;
    joined.broken = second.broken;
    joined.closing = std::move(second.closing);
  }
  joined.rows += second.rows;
  joined.records += second.records;
  return joined;
}

// Where the table from `begin` may be cut for two readers: just after a line feed near the
// middle with an even number of quotes between `begin` and it. In input that parses, such a line
// feed ends a row, for a quote inside a quoted field comes doubled. 0 when the table is too
// small or no such line feed follows the middle.
std::size_t cutPoint(std::string_view input, std::size_t begin, std::size_t cut_from) {
  if (input.size() - begin < cut_from) return 0;
  const std::size_t middle = begin + (input.size() - begin) / 2;
  bool even = std::count(input.begin() + begin, input.begin() + middle, '"') % 2 == 0;
  for (std::size_t i = middle; i < input.size(); ++i) {
    if (input[i] == '"') even = !even;
    if (input[i] == '\n' && even) return i + 1 < input.size() ? i + 1 : 0;
  }
  return 0;
}

}  // namespace

util::Result<ReadSummary> readDelimited(std::string_view input, const DelimitedSettings& settings,
                                        std::string_view label, RecordHandler& each,
                                        std::size_t cut_from) {
  auto readFail = [&](const util::Error& err) {
    return util::WrapFail(err, fmt::format("{}: reading input: ", label));
  };

  std::string decoded;
  input = util::DecodeToUtf8(input, settings.encoding, decoded);
  Dialect dialect = settings.dialect;
  dialect.cr_line_ends = crOnlyLineEnds(input);
  const char delimiter = dialect.delimiter;
  const std::int64_t header_row = settings.header_row;

  // Where the header row is given, rows come from the parser as it goes, and only the rows
  // above the header and from the first row of another width are kept. Finding the header
  // takes every row first.
  DelimitedParser parser(input, dialect, 0, /*roomy=*/true);
  DelimitedRows all;
  std::size_t taken = 0;
  std::size_t hi;
  if (header_row < 1) {
    auto parsed = ParseDelimited(input, dialect);
    if (!parsed) return readFail(parsed.error());
    all = std::move(*parsed);
    hi = headerLineIndex(all);
  } else {
    hi = static_cast<std::size_t>(header_row - 1);
  }
  std::optional<model::ValueList> pending;  // a row read ahead, handed out next
  auto next = [&](model::ValueList& row) -> util::Result<bool> {
    if (pending) [[unlikely]] {
      row = std::move(*pending);
      pending.reset();
      return true;
    }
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

  ReadSummary result;
  result.matter.Preamble = encodeRows(heading, 0, heading.size(), delimiter);
  std::vector<std::string> header = row.Strings();
  // The table's first row decides whether the header's trailing empty fields are a stray
  // delimiter at its end.
  const std::size_t body = parser.Position();
  {
    model::ValueList below;
    auto more = next(below);
    if (!more) return readFail(more.error());
    if (*more) {
      if (strayTrailingFields(header, below.size())) header.resize(below.size());
      pending = std::move(below);
    }
  }
  const std::size_t width = header.size();

  // Records of one reader share one layout of the header's names: each part read on its own
  // thread gets its own, so that the threads never count references on the same layout. A
  // header that repeats a name keeps that name in its first place with its last value.
  auto maker = [&header]() {
    return [shape = model::Shape(header)](model::ValueList&& values) {
      return shape.Make(std::move(values));
    };
  };

  TableScan scan;
  RecordHandler* second = header_row >= 1 && cuttableDialect(dialect) ? each.SecondPart() : nullptr;
  const std::size_t cut = second != nullptr ? cutPoint(input, body, cut_from) : 0;
  if (cut == 0) {
    scan = scanTable(next, width, maker(), each);
  } else {
    // Both parts are parsed afresh from the table's first row on.
    DelimitedParser first(input.substr(0, cut), dialect, body, /*roomy=*/true);
    DelimitedParser rest(input, dialect, cut, /*roomy=*/true);
    TableScan earlier, later;
    util::RunBoth(
        [&] {
          earlier = scanTable([&](model::ValueList& r) { return first.Next(r); }, width, maker(),
                              each);
        },
        [&] {
          later = scanTable([&](model::ValueList& r) { return rest.Next(r); }, width, maker(),
                            *second);
        });
    result.first_records = earlier.records;
    scan = joinScans(std::move(earlier), std::move(later));
  }
  if (scan.parse_error) return readFail(*scan.parse_error);
  if (scan.broken) {
    return util::Failf("{}: data row {} has {} fields, want {} (header)", label,
                       scan.odd_index + 1, scan.odd_width, width);
  }
  result.records = scan.records;
  if (cut == 0) result.first_records = scan.records;
  // A table whose every row was taken as a closing line is most likely one the header does not
  // fit: say so, as the run would otherwise look like an empty input.
  if (scan.records == 0 && !scan.closing.empty()) {
    result.warnings.push_back(
        fmt::format("no data rows: {} row(s) below the header were read as closing lines",
                    scan.closing.size()));
  }
  result.matter.Footer = encodeRows(scan.closing, 0, scan.closing.size(), delimiter);
  return result;
}

util::Result<ReadSummary> DelimitedReader::Read(std::string_view input,
                                                RecordHandler& each) const {
  return readDelimited(input, settings_, name_, each, cut_from_);
}

std::shared_ptr<const Reader> DelimitedReader::Configured(const model::Schema& source) const {
  DelimitedSettings settings = settings_;
  settings.header_row = source.header_row;
  if (source.delimiter && source.delimiter->size() == 1) {
    settings.dialect.delimiter = (*source.delimiter)[0];
  }
  if (source.encoding) {
    settings.encoding =
        util::ParseTextEncoding(*source.encoding).value_or(util::TextEncoding::kUtf8);
  }
  settings.dialect.comment_prefix = source.comment_prefix;
  settings.dialect.lazy_quotes = source.lazy_quotes;
  return std::make_shared<DelimitedReader>(name_, std::move(settings), cut_from_);
}

}  // namespace corvane::format
