// Content digests for the run log.
#pragma once

#include <string>
#include <string_view>

namespace corvane::util {

// The SHA-256 of `data` as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view data);

}  // namespace corvane::util
