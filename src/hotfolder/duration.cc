// Duration parsing: the number is read as a whole part and a fraction of up to nine digits, in
// integers, so "0.1s" is exactly 100 ms and no floating-point rounding enters.
//
// Tested by tests/hotfolder/duration_test.cc.
#include "hotfolder/duration.h"

#include <cstdint>

#include "util/quote.h"

namespace corvane::hotfolder {

util::Result<std::chrono::milliseconds> ParseDuration(std::string_view text) {
  auto bad = [&] {
    return util::Failf("invalid duration {} (a number with ms, s, m or h, such as 5s)",
                       util::Quote(text));
  };
  std::size_t i = 0;
  std::int64_t whole = 0;
  std::int64_t fraction = 0;  // in units of 1e-9
  std::int64_t scale = 100000000;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (whole > 1000000000) return bad();
    whole = whole * 10 + (text[i] - '0');
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      fraction += (text[i] - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  if (!digits) return bad();
  const std::string_view unit = text.substr(i);
  std::int64_t ms_per_unit = 0;
  if (unit == "ms") {
    ms_per_unit = 1;
  } else if (unit == "s") {
    ms_per_unit = 1000;
  } else if (unit == "m") {
    ms_per_unit = 60 * 1000;
  } else if (unit == "h") {
    ms_per_unit = 60 * 60 * 1000;
  } else {
    return bad();
  }
  return std::chrono::milliseconds(whole * ms_per_unit + fraction * ms_per_unit / 1000000000);
}

}  // namespace corvane::hotfolder
