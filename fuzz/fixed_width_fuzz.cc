// libFuzzer target for the fixed-width reader: the first byte gives the number of fields (1 to
// 4) and the lines to skip, the next bytes one signed width each (0 and negatives included), the
// rest is the file. Seeds: tests/data/fuzz/fixed_width_fuzz/.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "format/fixed_width.h"
#include "testing/read_all.h"

namespace {
constexpr std::size_t kMaxInput = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  if (size < 2 || size > kMaxInput) return -1;
  const std::size_t count = 1 + (data[0] & 3);
  const std::int64_t skip = static_cast<std::int64_t>(data[0] >> 2) - 8;
  if (size < 1 + count) return -1;
  std::vector<model::FixedWidthField> fields;
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t width = static_cast<std::int8_t>(data[1 + i]);
    if (width == 127) width = INT64_MAX;
    fields.push_back({"f" + std::to_string(i % 3), width});
  }
  const std::string_view input(reinterpret_cast<const char*>(data + 1 + count), size - 1 - count);
  auto result = corvane::testread::ReadWithMatter(format::FixedWidthReader(fields, skip), input);
  if (!result) return 0;
  if (result->records.empty() || !result->matter.Footer.empty()) std::abort();
  return 0;
}
