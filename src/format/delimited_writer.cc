// The CSV and TSV writers and the line encoding that captured lines and sectioned output share.
//
// A field is looked at as whole words: fields of up to 16 bytes as two (possibly overlapping)
// 8-byte words, longer ones 16 bytes at a time (SSE2 where the target has it, 8-byte words
// otherwise), so that finding the bytes that force quotes costs a few instructions per field
// rather than a branch per byte. Short fields are then stored from the same words.
//
// writeDelimited makes two passes over the records: the first adds up the exact length of the
// text, so that the caller's string is reserved once (and, when large, backed by huge pages:
// faulting in 4 KiB pages one by one costs more than encoding the text), and the second encodes
// the rows into a small block on the stack, through a raw pointer with one room check per
// field, appending the block to the string each time it fills. RowEncoder encodes rows handed
// over one at a time through the same block. The reader is delimited_reader.cc.
//
// Tested by tests/format/delimited_writer_test.cc.
#include "format/delimited.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/memory.h"
#include "util/quote.h"
#include "util/text.h"

namespace corvane::format {

namespace {

std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
std::uint32_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void store64(char* p, std::uint64_t v) { std::memcpy(p, &v, 8); }
void store32(char* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether any byte of `w` equals the byte that `pattern` holds in every lane.
bool hasByte(std::uint64_t w, std::uint64_t pattern) {
  const std::uint64_t x = w ^ pattern;
  return ((x - kOnes) & ~x & kHighs) != 0;
}

// The bytes that force quotes anywhere in a field: the delimiter, '"', CR and LF.
class QuoteBytes {
 public:
  explicit QuoteBytes(char delimiter)
      : delimiter_(kOnes * static_cast<unsigned char>(delimiter)), delimiter_byte_(delimiter) {
#if defined(__SSE2__)
    v_delimiter_ = _mm_set1_epi8(delimiter);
    v_quote_ = _mm_set1_epi8('"');
    v_cr_ = _mm_set1_epi8('\r');
    v_lf_ = _mm_set1_epi8('\n');
#endif
  }

  char Delimiter() const { return delimiter_byte_; }

  // Whether one of the bytes is in either word.
  bool InWords(std::uint64_t a, std::uint64_t b) const {
#if defined(__SSE2__)
    return inVector(_mm_set_epi64x(static_cast<long long>(b), static_cast<long long>(a)));
#else
    return inWord(a) || inWord(b);
#endif
  }

  // Whether one of the bytes is among the `n` (more than 16) bytes at `p`.
  bool InLong(const char* p, std::size_t n) const {
    const char* last = p + n - 16;
#if defined(__SSE2__)
    for (; p < last; p += 16) {
      if (inVector(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))) return true;
    }
    return inVector(_mm_loadu_si128(reinterpret_cast<const __m128i*>(last)));
#else
    for (; p < last; p += 16) {
      if (inWord(load64(p)) || inWord(load64(p + 8))) return true;
    }
    return inWord(load64(last)) || inWord(load64(last + 8));
#endif
  }

 private:
  bool inWord(std::uint64_t w) const {
    return hasByte(w, delimiter_) || hasByte(w, kOnes * '"') || hasByte(w, kOnes * '\r') ||
           hasByte(w, kOnes * '\n');
  }
#if defined(__SSE2__)
  bool inVector(__m128i v) const {
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, v_delimiter_), _mm_cmpeq_epi8(v, v_quote_)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, v_cr_), _mm_cmpeq_epi8(v, v_lf_)));
    return _mm_movemask_epi8(hits) != 0;
  }
  __m128i v_delimiter_, v_quote_, v_cr_, v_lf_;
#endif
  std::uint64_t delimiter_;
  char delimiter_byte_;
};

// A field of 1 to 16 bytes as two 8-byte words that together hold each of its bytes and no
// other byte: they overlap when the field is shorter than 16, and a field under 8 bytes has its
// bytes repeated across each word.
struct ShortWords {
  std::uint64_t a, b;
};
ShortWords shortWords(const char* p, std::size_t n) {
  if (n >= 8) return {load64(p), load64(p + n - 8)};
  std::uint64_t w;
  if (n >= 4) {
    w = load32(p) | std::uint64_t{load32(p + n - 4)} << 32;
  } else {
    // p[0], p[n/2] and p[n-1] are every byte of a field of 1 to 3 bytes.
    const std::uint64_t x = std::uint64_t{static_cast<unsigned char>(p[0])} |
                            std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
                            std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
    w = x | x << 24 | x << 48;
  }
  return {w, w};
}

// Copies a field of 1 to 16 bytes from its words (see shortWords).
char* storeShort(char* d, const char* p, std::size_t n, ShortWords w) {
  if (n >= 8) {
    store64(d, w.a);
    store64(d + n - 8, w.b);
  } else if (n >= 4) {
    store32(d, static_cast<std::uint32_t>(w.a));
    store32(d + n - 4, static_cast<std::uint32_t>(w.a >> 32));
  } else {
    d[0] = p[0];
    d[n / 2] = p[n / 2];
    d[n - 1] = p[n - 1];
  }
  return d + n;
}

// Whether the start of a non-empty field forces quotes: a leading white-space character (read
// as UTF-8 when not ASCII), or the whole field being "\.". Inlined is only the test that
// passes most fields: a first byte that is printable ASCII other than a backslash.
bool leadForcesQuotesSlow(std::string_view field);
inline bool leadForcesQuotes(std::string_view field) {
  const unsigned char first = static_cast<unsigned char>(field[0]);
  if (first > ' ' && first < 0x80 && first != '\\') [[likely]] return false;
  return leadForcesQuotesSlow(field);
}
bool leadForcesQuotesSlow(std::string_view field) {
  const unsigned char first = static_cast<unsigned char>(field[0]);
  if (first == ' ' || (first >= '\t' && first <= '\r')) return true;
  if (first == '\\') return field == "\\.";
  if (first < 0x80) return false;
  const auto r = util::DecodeRune(field, 0);
  return r.valid && util::IsSpace(r.rune);
}

inline bool needsQuotes(std::string_view field, const QuoteBytes& bytes) {
  const std::size_t n = field.size();
  if (n == 0) return false;
  if (leadForcesQuotes(field)) return true;
  if (n <= 16) {
    const ShortWords w = shortWords(field.data(), n);
    return bytes.InWords(w.a, w.b);
  }
  return bytes.InLong(field.data(), n);
}

// The length of `field` as written.
inline std::size_t encodedSize(std::string_view field, const QuoteBytes& bytes) {
  if (!needsQuotes(field, bytes)) return field.size();
  return field.size() + 2 + static_cast<std::size_t>(std::count(field.begin(), field.end(), '"'));
}

// Writes `field` in quotes with its quotes doubled: at most 2 * size + 2 bytes.
char* putQuoted(char* d, std::string_view field) {
  *d++ = '"';
  for (std::size_t q; (q = field.find('"')) != std::string_view::npos;) {
    std::memcpy(d, field.data(), q + 1);
    d += q + 1;
    *d++ = '"';
    field.remove_prefix(q + 1);
  }
  std::memcpy(d, field.data(), field.size());
  d += field.size();
  *d++ = '"';
  return d;
}

// Writes `field` as encoded: at most 2 * size + 2 bytes.
inline char* putField(char* d, std::string_view field, const QuoteBytes& bytes) {
  const std::size_t n = field.size();
  if (n == 0) return d;
  if (leadForcesQuotes(field)) return putQuoted(d, field);
  if (n <= 16) {
    const ShortWords w = shortWords(field.data(), n);
    if (bytes.InWords(w.a, w.b)) return putQuoted(d, field);
    return storeShort(d, field.data(), n, w);
  }
  if (bytes.InLong(field.data(), n)) return putQuoted(d, field);
  std::memcpy(d, field.data(), n);
  return d + n;
}

void appendQuoted(std::string& out, std::string_view field) {
  out.push_back('"');
  for (std::size_t q; (q = field.find('"')) != std::string_view::npos;) {
    out.append(field.data(), q + 1);
    out.push_back('"');
    field.remove_prefix(q + 1);
  }
  out.append(field);
  out.push_back('"');
}

// Rows are encoded into a block on the stack and the block appended to the output whenever the
// next field might not fit: one bounds check per field, none per byte.
class BlockWriter {
 public:
  static constexpr std::size_t kBlock = 32 * 1024;

  explicit BlockWriter(std::string& out) : out_(out) {}
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  char* Start() { return block_; }

  // Where the next `n` bytes go, `p` when they fit after it; null (with the block flushed)
  // when `n` exceeds a whole block.
  char* Room(char* p, std::size_t n) {
    if (n <= static_cast<std::size_t>(block_ + kBlock - p)) return p;
    Flush(p);
    return n <= kBlock ? block_ : nullptr;
  }

  // Appends the block up to `p` to the output.
  void Flush(char* p) { out_.append(block_, static_cast<std::size_t>(p - block_)); }

  // Appends `field` to the output directly (the block must have been flushed).
  void Direct(std::string_view field, char delimiter) { appendField(out_, field, delimiter); }

 private:
  std::string& out_;
  char block_[kBlock];
};

// Encodes one line of `width` fields, value(j) being field j, into `block` from `p`; returns
// where the block continues.
template <class ValueAt>
char* putRow(BlockWriter& block, char* p, std::size_t width, const ValueAt& value,
             const QuoteBytes& bytes) {
  for (std::size_t j = 0; j < width; ++j) {
    const std::string_view field = value(j);
    // Room for the delimiter or line feed after it too.
    char* room = block.Room(p, 2 * field.size() + 3);
    if (room == nullptr) {
      // A field larger than a block goes straight to the output (Room flushed the block).
      block.Direct(field, bytes.Delimiter());
      p = block.Start();
    } else if (width == 1 && field.empty()) {
      p = room;
      *p++ = '"';
      *p++ = '"';
    } else {
      p = putField(room, field, bytes);
    }
    *p++ = j + 1 < width ? bytes.Delimiter() : '\n';
  }
  return p;
}

template <class Fields>
void appendFields(std::string& out, const Fields& fields, char delimiter) {
  const QuoteBytes bytes(delimiter);
  if (fields.size() == 1 && std::string_view(fields[0]).empty()) {
    out.append("\"\"\n");
    return;
  }
  bool first = true;
  for (const auto& f : fields) {
    if (!first) out.push_back(delimiter);
    first = false;
    std::string_view field(f);
    if (needsQuotes(field, bytes)) {
      appendQuoted(out, field);
    } else {
      out.append(field);
    }
  }
  out.push_back('\n');
}

// For each record, where its layout holds each column (npos when it does not). Records of one
// layout have their values at the same positions: those are looked up once per run of records
// sharing a layout, not once per field.
class Positions {
 public:
  explicit Positions(const std::vector<std::string>& columns)
      : columns_(columns), at_(columns.size(), model::Layout::npos) {}

  const std::vector<std::size_t>& For(const Record& rec) {
    if (rec.layout() != layout_) {
      layout_ = rec.layout();
      for (std::size_t j = 0; j < columns_.size(); ++j) {
        at_[j] = layout_ != nullptr ? layout_->Find(columns_[j]) : model::Layout::npos;
      }
    }
    return at_;
  }

 private:
  const std::vector<std::string>& columns_;
  const model::Layout* layout_ = nullptr;
  std::vector<std::size_t> at_;
};

}  // namespace

bool validDelimiter(char delimiter) {
  return delimiter != '"' && delimiter != '\r' && delimiter != '\n' &&
         static_cast<unsigned char>(delimiter) < 0x80;
}

void appendField(std::string& out, std::string_view field, char delimiter) {
  if (needsQuotes(field, QuoteBytes(delimiter))) {
    appendQuoted(out, field);
  } else {
    out.append(field);
  }
}

void appendRow(std::string& out, std::span<const std::string> fields, char delimiter) {
  appendFields(out, fields, delimiter);
}

void appendRow(std::string& out, const model::ValueList& fields, char delimiter) {
  appendFields(out, fields, delimiter);
}

util::Status writeDelimitedHeader(std::string& out, const std::vector<std::string>& columns,
                                  const std::vector<std::string>* headers, char delimiter,
                                  std::string_view format) {
  if (columns.empty()) return util::Failf("{}: no columns to write", format);
  if (headers != nullptr && headers->size() != columns.size()) {
    return util::Failf("{}: headers length {} does not match columns length {}", format,
                       headers->size(), columns.size());
  }
  if (!validDelimiter(delimiter)) {
    return util::Failf("{}: invalid delimiter {}", format,
                       util::Quote(std::string_view(&delimiter, 1)));
  }
  appendRow(out, headers != nullptr ? *headers : columns, delimiter);
  return util::Ok();
}

util::Status writeDelimited(std::string& out, const std::vector<Record>& records,
                            const std::vector<std::string>& columns,
                            const std::vector<std::string>* headers, char delimiter,
                            std::string_view format) {
  if (auto st = writeDelimitedHeader(out, columns, headers, delimiter, format); !st) return st;
  appendRecordLines(out, records, columns, delimiter);
  return util::Ok();
}

void appendRecordLines(std::string& out, std::span<const Record> records,
                       const std::vector<std::string>& columns, char delimiter) {
  const QuoteBytes bytes(delimiter);
  const std::size_t width = columns.size();
  auto valueAt = [](const auto& values, std::size_t at) {
    return at == model::Layout::npos ? std::string_view() : std::string_view(values[at]);
  };

  // The exact length first: delimiters and line feeds, then each field as encoded.
  std::size_t total = records.size() * width;
  // Records in sorted order lie all over memory: each is fetched a few records ahead (in the
  // loops themselves, as a call that only prefetches may be dropped as having no effect).
  constexpr std::size_t kAhead = 16;
  {
    Positions positions(columns);
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (i + kAhead < records.size()) records[i + kAhead].Values().Prefetch();
      const Record& rec = records[i];
      const auto& at = positions.For(rec);
      const auto& values = rec.Values();
      std::size_t line = 0;
      for (std::size_t j = 0; j < width; ++j) line += encodedSize(valueAt(values, at[j]), bytes);
      if (width == 1 && line == 0) line = 2;  // ""
      total += line;
    }
  }
  util::ReserveMore(out, total);

  BlockWriter block(out);
  Positions positions(columns);
  char* p = block.Start();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i + kAhead < records.size()) records[i + kAhead].Values().Prefetch();
    const Record& rec = records[i];
    const auto& at = positions.For(rec);
    const auto& values = rec.Values();
    p = putRow(block, p, width, [&](std::size_t j) { return valueAt(values, at[j]); }, bytes);
  }
  block.Flush(p);
}

// Encoders on two threads write their blocks side by side: each keeps to cache lines of its own.
struct alignas(64) RowEncoder::Block {
  Block(std::string& out, char delimiter) : writer(out), bytes(delimiter) {}
  BlockWriter writer;
  QuoteBytes bytes;
  char* p = writer.Start();
};

RowEncoder::RowEncoder(std::string& out, char delimiter, std::size_t expected)
    : block_(std::make_unique<Block>(out, delimiter)) {
  util::ReserveMore(out, expected);
}

RowEncoder::~RowEncoder() = default;

void RowEncoder::Add(std::span<const std::string_view> values) {
  Block& b = *block_;
  b.p = putRow(b.writer, b.p, values.size(), [&](std::size_t j) { return values[j]; }, b.bytes);
}

void RowEncoder::Finish() {
  block_->writer.Flush(block_->p);
  block_->p = block_->writer.Start();
}

util::Status DelimitedWriter::Write(std::string& out, const std::vector<Record>& records,
                                    const std::vector<std::string>& columns,
                                    const std::vector<std::string>* headers) const {
  return writeDelimited(out, records, columns, headers, delimiter_, name_);
}

}  // namespace corvane::format
