// A step's config text: parsed as one JSON document, then bound to the operation's settings.
// Tested by tests/transform/ops_test.cc.
#include "transform/config.h"

#include <fmt/format.h>

namespace corvane::transform {

util::Status parseConfig(std::string_view op_name, std::string_view raw,
                         const util::json::ObjectFields& fields) {
  if (raw.empty()) return util::Ok();
  auto doc = util::json::Parse(raw);
  if (!doc) return util::WrapFail(doc.error(), fmt::format("{}: invalid config: ", op_name));
  if (auto st = fields.DecodeObject(*doc); !st) {
    return util::WrapFail(st.error(), fmt::format("{}: invalid config: ", op_name));
  }
  return util::Ok();
}

}  // namespace corvane::transform
