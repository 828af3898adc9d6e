// Content digests for the run log.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace corvane::util {

// The SHA-256 of `data` as 64 lower-case hex digits, or "sha256: digest failed" when the
// crypto library cannot work it out. Safe to call from many threads at once.
Result<std::string> Sha256Hex(std::string_view data);

}  // namespace corvane::util
