// Durations as a user writes them on the command line: a number with a unit, "250ms", "5s",
// "1.5m", "2h".
#pragma once

#include <chrono>
#include <string_view>

#include "util/error.h"

namespace corvane::hotfolder {

// The duration `text` names: a non-negative decimal number (digits, optionally a point and more
// digits) followed by ms, s, m or h, rounded down to whole milliseconds. Error:
// "invalid duration %q (a number with ms, s, m or h, such as 5s)".
util::Result<std::chrono::milliseconds> ParseDuration(std::string_view text);

}  // namespace corvane::hotfolder
