// Fuzzes the date-layout reader: the input is a layout, a line feed, and a value. Whatever the
// reader accepts must be a real date and time, and must be writable with any layout.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transform/datelayout.h"

namespace {

bool isLeap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int daysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  if (cut == std::string_view::npos) return 0;
  const corvane::transform::DateLayout layout(input.substr(0, cut));
  auto moment = layout.Parse(input.substr(cut + 1));
  if (!moment) return 0;
  const corvane::transform::Moment& m = *moment;
  if (m.year < 0 || m.year > 9999 || m.month < 1 || m.month > 12 || m.day < 1 ||
      m.day > daysIn(m.month, m.year) || m.hour < 0 || m.hour > 23 || m.minute < 0 ||
      m.minute > 59 || m.second < 0 || m.second > 59 || m.nanosecond < 0 ||
      m.nanosecond > 999999999) {
    __builtin_trap();
  }
  (void)layout.Format(m);
  static const corvane::transform::DateLayout kEverything(
      "Monday Mon January Jan 2006 06 01 1 02 2 _2 002 __2 15 03 3 04 4 05 5 PM pm .000 .999 "
      "MST -0700 -07:00 -07 -070000 -07:00:00 Z0700 Z07:00 Z07 Z070000 Z07:00:00");
  (void)kEverything.Format(m);
  return 0;
}
