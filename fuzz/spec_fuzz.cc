// libFuzzer target for transform-spec loading: ParseSpec on arbitrary bytes, and for specs that
// load, compiling and evaluating each output filter and resolving every mapping's source, the
// paths the engine takes right after loading. Seeds: tests/data/fuzz/spec_fuzz/.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/record.h"
#include "model/spec.h"

namespace {
// Real specs are a few kilobytes; larger inputs only slow the search down.
constexpr std::size_t kMaxInput = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::model;
  if (size > kMaxInput) return -1;
  auto spec = ParseSpec(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!spec) return 0;

  Record row;
  row.Set("Test", "GLU");
  row.Set("Result", "");
  row.Set("PATIENT  NAME", "Doe");
  for (Output& o : spec->outputs) {
    if (o.filter && o.filter->Compile()) o.filter->Evaluate(row);
    for (const Mapping& m : o.mappings) m.ResolveSource(row.Columns());
    o.target.HeaderLabels();
  }
  for (const Mapping& m : spec->mappings) m.ResolveSource(row.Columns());
  return 0;
}
