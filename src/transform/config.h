// Decoding a mapping step's `config` into an operation's settings.
#pragma once

#include <string_view>

#include "util/error.h"
#include "util/json.h"

namespace corvane::transform {

// Decodes `raw`, the step's config as written, into the settings bound by `fields`, under the
// rules for user-written JSON. An empty `raw` (no config) leaves the defaults. Failures read
// "<op_name>: invalid config: <decoder message>".
util::Status parseConfig(std::string_view op_name, std::string_view raw,
                         const util::json::ObjectFields& fields);

}  // namespace corvane::transform
