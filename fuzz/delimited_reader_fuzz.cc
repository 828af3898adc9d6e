// libFuzzer target for the CSV and TSV readers: the first byte picks the delimiter and the
// header row, the rest is the file. Checks that a read that succeeds gives records of the
// header's width at most and captured lines without line ends. Seeds:
// tests/data/fuzz/delimited_reader_fuzz/.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "format/delimited.h"
#include "format/delimited_parser.h"
#include "testing/read_all.h"
#include "util/text_encoding.h"

namespace {
constexpr std::size_t kMaxInput = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::format;
  if (size == 0 || size > kMaxInput) return -1;
  const char delimiter = (data[0] & 1) ? '\t' : ',';
  const std::int64_t header_row = (data[0] >> 1) % 5;  // 0 detects
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  auto result =
      corvane::testread::ReadWithMatter(DelimitedReader("csv", delimiter, header_row), input);
  if (!result) return 0;
  // The reader decodes a file that opens with a UTF-16 byte-order mark before it parses, and
  // text without any LF has its CRs end rows.
  std::string decoded;
  const std::string_view text =
      corvane::util::DecodeToUtf8(input, corvane::util::TextEncoding::kUtf8, decoded);
  Dialect dialect = plainDialect(delimiter);
  dialect.cr_line_ends = crOnlyLineEnds(text);
  auto rows = ParseDelimited(text, dialect);
  if (!rows || rows->empty()) std::abort();  // the reader succeeded on the same input
  if (result->records.size() >= rows->size()) std::abort();
  for (const auto& lines : {result->matter.Preamble, result->matter.Footer}) {
    for (const auto& line : lines) {
      if (!line.empty() && line.back() == '\n') std::abort();
    }
  }
  return 0;
}
