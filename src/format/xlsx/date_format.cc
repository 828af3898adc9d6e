// Dates and times: a date is a serial day number, the time the fraction of a day. In the 1900
// date system day 1 is 1900-01-01 and day 60 the 29 February 1900 that never was (kept for
// compatibility with the first spreadsheets, so days from 61 on are one more than the true
// count); day 0 shows as 1900-01-00. In the 1904 system day 0 is 1904-01-01.
//
// The time is rounded to the finest unit the format shows (seconds, or tenths to thousandths
// of a second), then each part is shown truncated, so 10:29:59.6 shows as 10:30 under h:mm.
// Tested by tests/format/xlsx/number_format_test.cc.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "format/xlsx/number_format.h"

namespace corvane::format::xlsx::detail {

namespace {

constexpr const char* kMonths[] = {"January", "February", "March",     "April",
                                   "May",     "June",     "July",      "August",
                                   "September", "October", "November", "December"};
constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// The last day of year 9999 in each date system.
constexpr std::int64_t kMaxDay1900 = 2958465;
constexpr std::int64_t kMaxDay1904 = 2957003;

struct CivilDate {
  int year, month, day;
};

// Days since 1970-01-01 to a calendar date (proleptic Gregorian).
CivilDate civilFromDays(std::int64_t z) {
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  auto doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// 1899-12-31 and 1904-01-01 as days since 1970-01-01.
constexpr std::int64_t kDay0Of1900 = -25568;
constexpr std::int64_t kDay0Of1904 = -24107;

CivilDate dateOfSerial(std::int64_t day, bool date1904) {
  if (date1904) return civilFromDays(kDay0Of1904 + day);
  if (day == 0) return CivilDate{1900, 1, 0};
  if (day == 60) return CivilDate{1900, 2, 29};
  return civilFromDays(kDay0Of1900 + (day < 60 ? day : day - 1));
}

// 0 is Sunday. In the 1900 system day 1 counts as a Sunday, as spreadsheets show it.
int weekdayOfSerial(std::int64_t day, bool date1904) {
  return static_cast<int>(((day + (date1904 ? 5 : 6)) % 7 + 7) % 7);
}

void appendNumber(std::string& out, std::int64_t v, int width) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
  const auto n = static_cast<std::size_t>(end - digits);
  if (width > static_cast<int>(n)) out.append(static_cast<std::size_t>(width) - n, '0');
  out.append(digits, n);
}

bool isLower(const std::string& s) { return !s.empty() && s[0] >= 'a' && s[0] <= 'z'; }

}  // namespace

std::string FormatDateSection(const Section& section, double value, bool date1904) {
  const std::int64_t max_day = date1904 ? kMaxDay1904 : kMaxDay1900;
  if (value < 0 || value >= static_cast<double>(max_day + 1)) return FormatGeneral(value);
  std::int64_t unit = 1;
  for (int i = 0; i < section.subsecond_digits; ++i) unit *= 10;
  const std::int64_t units_per_day = 86400 * unit;
  auto total = static_cast<std::int64_t>(std::llround(value * static_cast<double>(units_per_day)));
  std::int64_t day = total / units_per_day;
  if (day > max_day) return FormatGeneral(value);
  std::int64_t in_day = total % units_per_day;
  std::int64_t seconds = in_day / unit;
  std::int64_t fraction = in_day % unit;
  int hour = static_cast<int>(seconds / 3600);
  int minute = static_cast<int>(seconds / 60 % 60);
  int second = static_cast<int>(seconds % 60);
  CivilDate date = dateOfSerial(day, date1904);

  std::string out;
  for (const Token& t : section.tokens) {
    switch (t.kind) {
      case TokenKind::kLiteral: out += t.text; break;
      case TokenKind::kDatePart:
        switch (t.ch) {
          case 'y':
            if (t.count <= 2) {
              appendNumber(out, date.year % 100, 2);
            } else {
              appendNumber(out, date.year, 4);
            }
            break;
          case 'm':
            if (t.count <= 2) {
              appendNumber(out, date.month, t.count);
            } else if (t.count == 3) {
              out.append(kMonths[date.month - 1], 3);
            } else if (t.count == 4) {
              out += kMonths[date.month - 1];
            } else {
              out += kMonths[date.month - 1][0];
            }
            break;
          case 'd':
            if (t.count <= 2) {
              appendNumber(out, date.day, t.count);
            } else if (t.count == 3) {
              out.append(kDays[weekdayOfSerial(day, date1904)], 3);
            } else {
              out += kDays[weekdayOfSerial(day, date1904)];
            }
            break;
          case 'h': {
            int h = hour;
            if (section.twelve_hour) h = hour % 12 == 0 ? 12 : hour % 12;
            appendNumber(out, h, t.count > 2 ? 2 : t.count);
            break;
          }
          case 'M': appendNumber(out, minute, t.count > 2 ? 2 : t.count); break;
          case 's': appendNumber(out, second, t.count > 2 ? 2 : t.count); break;
          default: break;
        }
        break;
      case TokenKind::kElapsed: {
        std::int64_t whole_seconds = total / unit;
        std::int64_t v = t.ch == 'h'   ? whole_seconds / 3600
                         : t.ch == 'm' ? whole_seconds / 60
                                       : whole_seconds;
        appendNumber(out, v, t.count);
        break;
      }
      case TokenKind::kSubSecond: {
        std::string digits;
        appendNumber(digits, fraction, section.subsecond_digits);
        out += '.';
        out.append(digits, 0, static_cast<std::size_t>(t.count));
        break;
      }
      case TokenKind::kAmPm: {
        bool pm = hour >= 12;
        if (t.text.size() == 3) {
          char c = pm ? 'P' : 'A';
          if (isLower(t.text)) c = static_cast<char>(c - 'A' + 'a');
          out += c;
        } else {
          out += isLower(t.text) ? (pm ? "pm" : "am") : (pm ? "PM" : "AM");
        }
        break;
      }
      default: break;
    }
  }
  return out;
}

}  // namespace corvane::format::xlsx::detail

namespace corvane::format::xlsx {

std::optional<double> DateSerial(int year, int month, int day, int hour, int minute, int second,
                                 int nanosecond) {
  if (year < 1900 || year > 9999 || (year == 1900 && month < 3)) return std::nullopt;
  // Days since 1970-01-01 of a calendar date (proleptic Gregorian), the inverse of
  // civilFromDays.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * static_cast<unsigned>(month + (month > 2 ? -3 : 9)) + 2) / 5 +
                       static_cast<unsigned>(day) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = era * 146097 + static_cast<std::int64_t>(doe) - 719468;
  constexpr std::int64_t kDay0 = -25569;  // 1899-12-30, serial 0 for dates from March 1900
  const double time = (hour * 3600.0 + minute * 60.0 + second + nanosecond / 1e9) / 86400.0;
  return static_cast<double>(days - kDay0) + time;
}

}  // namespace corvane::format::xlsx
