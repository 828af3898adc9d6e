// The delimited-text parser. One forward pass over the bytes: an unquoted field is found by a
// scan, 16 bytes at a time where the CPU allows, for the four bytes that can end or break it
// (delimiter, LF, CR, quote) and copied into a scratch row reused for every row; a quoted field
// is copied in the runs between its doubled quotes. A finished row is packed into one block of
// exact size, which its record later takes as it is.
// Line and column of an error are worked out only when an error is reported.
//
// Tested by tests/format/delimited_reader_test.cc and fuzz/delimited_reader_fuzz.cc.
#include "format/delimited_parser.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include <limits>

#include "util/text.h"

namespace corvane::format {

namespace {
// A row's text and field count must fit the 32-bit sizes of a packed list.
constexpr std::size_t kMaxRow = std::numeric_limits<std::uint32_t>::max();
}  // namespace

bool crOnlyLineEnds(std::string_view input) {
  return input.find('\n') == std::string_view::npos && input.find('\r') != std::string_view::npos;
}

DelimitedParser::DelimitedParser(std::string_view input, const Dialect& dialect, std::size_t from,
                                 bool roomy)
    : in_(input),
      delim_(dialect.delimiter),
      lazy_quotes_(dialect.lazy_quotes),
      cr_line_ends_(dialect.cr_line_ends),
      comment_(dialect.comment_prefix),
      pos_(from),
      roomy_(roomy) {
  stop_.fill(false);
  stop_[static_cast<unsigned char>(delim_)] = true;
  stop_['\n'] = true;
  stop_['\r'] = true;
  stop_['"'] = true;
}

util::Result<bool> DelimitedParser::Next(model::ValueList& row) {
  const std::size_t n = in_.size();
  while (pos_ < n) {
    // A completely empty line (a line end alone) is no row, and neither is a comment line.
    if (in_[pos_] == '\n') {
      ++pos_;
      continue;
    }
    if (in_[pos_] == '\r') {
      if (const std::size_t end = crLineEnd(pos_); end != 0) {
        pos_ += end;
        continue;
      }
    }
    if (!comment_.empty() && in_.substr(pos_).starts_with(comment_)) {
      skipLine();
      continue;
    }
    const std::size_t start = pos_;
    if (auto st = parseRow(pos_); !st) return tl::unexpected(st.error());
    if (row_.Bytes() > kMaxRow || row_.Fields() > kMaxRow) return errorAt(start, "row too long");
    // Room to grow for ordinary rows only: it must never push a large row past the packed
    // list's 32-bit sizes.
    constexpr std::size_t kMaxSpare = 64, kRoomyBytes = std::size_t{1} << 20;
    const bool spare = roomy_ && row_.Bytes() < kRoomyBytes;
    row = row_.Take(spare ? std::min(row_.Fields(), kMaxSpare) : 0);
    return true;
  }
  return false;
}

// Parses the fields of one row starting at `pos` into row_; leaves `pos` after the row's line
// end.
util::Status DelimitedParser::parseRow(std::size_t& pos) {
  const std::size_t n = in_.size();
  for (;;) {
    if (pos < n && in_[pos] == '"') {
      auto end = parseQuoted(pos);
      if (!end) return tl::unexpected(end.error());
      if (*end) return util::Ok();
      continue;
    }
    // Unquoted field: scan to the first byte that may end it.
    std::size_t start = pos;
    for (;;) {
      pos = scan(pos);
      if (pos == n) {
        endField(start, pos);
        return util::Ok();
      }
      char c = in_[pos];
      if (c == '"') {
        if (!lazy_quotes_) return errorAt(pos, "bare quote in unquoted field");
        ++pos;
        continue;
      }
      if (c == '\r') {
        const std::size_t end = crLineEnd(pos);
        if (end == 0) {
          ++pos;  // a CR inside the line is data
          continue;
        }
        endField(start, pos);
        pos += end;
        return util::Ok();
      }
      endField(start, pos);
      ++pos;
      if (c == '\n') return util::Ok();
      break;  // the delimiter: another field follows, possibly empty
    }
  }
}

// Parses the quoted field whose opening quote is at `pos` and the separator after it. Returns
// whether the row ended with it.
util::Result<bool> DelimitedParser::parseQuoted(std::size_t& pos) {
  const std::size_t n = in_.size();
  const std::size_t open = pos;
  std::size_t seg = open + 1;  // start of the text not yet taken
  for (;;) {
    const void* hit = std::memchr(in_.data() + seg, '"', n - seg);
    if (hit == nullptr) return errorAt(open, "quoted field is never closed");
    std::size_t q = static_cast<const char*>(hit) - in_.data();
    if (q + 1 < n && in_[q + 1] == '"') {
      // A doubled quote: keep one.
      row_.Append(in_.substr(seg, q + 1 - seg));
      seg = q + 2;
      continue;
    }
    row_.Append(in_.substr(seg, q - seg));
    row_.EndField();
    std::size_t after = q + 1;
    if (after == n) {
      pos = n;
      return true;
    }
    char c = in_[after];
    if (c == delim_) {
      pos = after + 1;
      return false;
    }
    if (c == '\n') {
      pos = after + 1;
      return true;
    }
    if (c == '\r') {
      if (const std::size_t end = crLineEnd(after); end != 0) {
        pos = after + end;
        return true;
      }
    }
    return errorAt(after, "text after closing quote");
  }
}

void DelimitedParser::endField(std::size_t start, std::size_t end) {
  row_.Append(in_.substr(start, end - start));
  row_.EndField();
}

// How many bytes of line end start with the CR at `pos` (outside quotes): the CR alone when it
// ends the input or every CR ends a line, CR LF, or CR CR LF; 0 when the CR is data.
std::size_t DelimitedParser::crLineEnd(std::size_t pos) const {
  const std::size_t n = in_.size();
  if (pos + 1 == n) return 1;
  if (in_[pos + 1] == '\n') return 2;
  if (in_[pos + 1] == '\r' && pos + 2 < n && in_[pos + 2] == '\n') return 3;
  return cr_line_ends_ ? 1 : 0;
}

// Moves past the line that starts at pos_, its line end included.
void DelimitedParser::skipLine() {
  const char end = cr_line_ends_ ? '\r' : '\n';
  const void* hit = std::memchr(in_.data() + pos_, end, in_.size() - pos_);
  pos_ = hit == nullptr ? in_.size() : static_cast<const char*>(hit) - in_.data() + 1;
}

// The position of the first delimiter, LF, CR or quote at or after `pos`, or the input's end.
std::size_t DelimitedParser::scan(std::size_t pos) const {
  const std::size_t n = in_.size();
#if defined(__SSE2__)
  const __m128i delim = _mm_set1_epi8(delim_), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                quote = _mm_set1_epi8('"');
  while (pos + 16 <= n) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_.data() + pos));
    __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, delim), _mm_cmpeq_epi8(chunk, lf)),
                     _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, quote)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(mask));
    pos += 16;
  }
#endif
  while (pos < n && !stop_[static_cast<unsigned char>(in_[pos])]) ++pos;
  return pos;
}

tl::unexpected<util::Error> DelimitedParser::errorAt(std::size_t pos, std::string_view what) const {
  std::string_view before = in_.substr(0, pos);
  const char line_end = cr_line_ends_ ? '\r' : '\n';
  std::size_t line_start = before.rfind(line_end);
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  std::size_t line = 1;
  for (char c : before) line += c == line_end;
  std::size_t column = util::RuneCount(before.substr(line_start)) + 1;
  return util::Failf("line {}, column {}: {}", line, column, what);
}

util::Result<DelimitedRows> ParseDelimited(std::string_view input, char delimiter) {
  return ParseDelimited(input, plainDialect(delimiter));
}

util::Result<DelimitedRows> ParseDelimited(std::string_view input, const Dialect& dialect) {
  DelimitedRows rows;
  // Every row but the first follows a line end: reserving that many spares the copies of a
  // growing list.
  rows.reserve(1 + std::count(input.begin(), input.end(), dialect.cr_line_ends ? '\r' : '\n'));
  DelimitedParser parser(input, dialect);
  for (;;) {
    model::ValueList row;
    auto more = parser.Next(row);
    if (!more) return tl::unexpected(std::move(more.error()));
    if (!*more) return rows;
    rows.push_back(std::move(row));
  }
}

}  // namespace corvane::format
