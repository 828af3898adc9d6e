// libFuzzer check that whatever the CSV and TSV writers write, the delimited reader reads back
// to the same fields. The first byte picks the delimiter and the table width (1 to 4); the rest,
// split at NUL bytes, fills the header and the rows cell by cell. Seeds:
// tests/data/fuzz/delimited_roundtrip_fuzz/.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "format/delimited.h"
#include "testing/read_all.h"

namespace {
constexpr std::size_t kMaxInput = 16 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  if (size == 0 || size > kMaxInput) return -1;
  const char delimiter = (data[0] & 1) ? '\t' : ',';
  const std::size_t width = 1 + ((data[0] >> 1) & 3);
  std::vector<std::string> cells(1);
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      cells.emplace_back();
    } else {
      cells.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::vector<std::string> columns(cells.begin(),
                                   cells.begin() + std::min(width, cells.size()));
  while (columns.size() < width) columns.push_back("c" + std::to_string(columns.size()));
  std::vector<model::Record> records;
  for (std::size_t i = width; i < cells.size(); i += width) {
    std::vector<std::string> values;
    for (std::size_t j = 0; j < width; ++j) {
      values.push_back(i + j < cells.size() ? cells[i + j] : std::string());
    }
    records.emplace_back();
    for (std::size_t j = 0; j < width; ++j) records.back().Set(columns[j], values[j]);
  }

  std::string out;
  if (!format::writeDelimited(out, records, columns, nullptr, delimiter, "csv")) std::abort();
  auto rows = format::ParseDelimited(out, delimiter);
  if (!rows || rows->size() != records.size() + 1) std::abort();
  for (std::size_t i = 0; i < rows->size(); ++i) {
    if ((*rows)[i].size() != width) std::abort();
    for (std::size_t j = 0; j < width; ++j) {
      const std::string_view want = i == 0 ? columns[j] : records[i - 1].GetOr(columns[j]);
      if ((*rows)[i][j] != want) std::abort();
    }
  }
  // Through the reader too: with the header named, every row comes back as a record. A file
  // that opens with FF FE or FE FF reads as UTF-16; those bytes are never UTF-8, so only a first
  // header made of invalid UTF-8 can start so, and the reader is right to decode it.
  if (out.starts_with("\xFF\xFE") || out.starts_with("\xFE\xFF")) return 0;
  auto back = corvane::testread::ReadRecords(format::DelimitedReader("csv", delimiter, 1), out);
  if (!back || back->size() != records.size()) std::abort();
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (const auto& c : columns) {
      if ((*back)[i].GetOr(c) != records[i].GetOr(c)) std::abort();
    }
  }
  return 0;
}
