// libFuzzer target for PDF reading: PDFReader::Read on arbitrary bytes through a named
// single-table template, a multi-section template with side-by-side groups, and the generic
// detector, so malformed documents reach the library, the line builder and both extractors.
// Every outcome is an error value or records; nothing may crash, hang or leak.
// Seeds: tests/data/fuzz/pdf_reader_fuzz/ (the reader's PDF fixtures).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/pdf/pdf_reader.h"
#include "testing/read_all.h"

namespace {
// One-page reports are a few kilobytes; larger inputs only slow the search down.
constexpr std::size_t kMaxInput = 256 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using corvane::format::PDFReader;
  if (size > kMaxInput) return -1;
  static const PDFReader omega("omega");
  static const PDFReader tox("tox-lcms");
  static const PDFReader generic("auto");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const PDFReader* reader : {&omega, &tox, &generic}) {
    auto records = corvane::testread::ReadRecords(*reader, input);
    if (!records && records.error().message().empty()) __builtin_trap();
  }
  return 0;
}
