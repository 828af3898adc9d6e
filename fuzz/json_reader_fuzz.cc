// libFuzzer target for the JSON reader and the text form of single JSON values. Seeds:
// tests/data/fuzz/json_reader_fuzz/.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "format/json_format.h"
#include "testing/read_all.h"

namespace {
constexpr std::size_t kMaxInput = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::format;
  if (size > kMaxInput) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto records = corvane::testread::ReadRecords(JSONReader(), input);
  if (records && records->empty()) std::abort();  // "no records found" is an error
  jsonValueToString(input);
  return 0;
}
