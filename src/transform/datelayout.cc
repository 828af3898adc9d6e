// Reading and writing dates through reference-moment layouts.
//
// A layout is cut once, left to right, into chunks: literal text followed by one element (the
// last chunk has literal text only). Parse walks the chunks over the value: the literal must
// match byte for byte, then the element reads its part of the date. Single fields are range
// checked as they are read; the day of the month is checked once the year and month are known.
// Format walks the same chunks and prints each element from the moment's fields, and
// SpreadsheetCode maps them to the date parts of a spreadsheet number format.
//
// Tested by tests/transform/datelayout_test.cc.
#include "transform/datelayout.h"

#include <time.h>
#include <utf8proc.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "util/quote.h"
#include "util/text.h"

namespace corvane::transform {

enum class DateLayout::Elem : std::uint8_t {
  kNone,
  kLongMonth,     // January
  kMonth,         // Jan
  kNumMonth,      // 1
  kZeroMonth,     // 01
  kLongWeekDay,   // Monday
  kWeekDay,       // Mon
  kDay,           // 2
  kUnderDay,      // _2
  kZeroDay,       // 02
  kUnderYearDay,  // __2
  kZeroYearDay,   // 002
  kHour,          // 15
  kHour12,        // 3
  kZeroHour12,    // 03
  kMinute,        // 4
  kZeroMinute,    // 04
  kSecond,        // 5
  kZeroSecond,    // 05
  kLongYear,      // 2006
  kYear,          // 06
  kPM,            // PM
  kpm,            // pm
  kTZ,            // MST
  kISO8601TZ,              // Z0700
  kISO8601SecondsTZ,       // Z070000
  kISO8601ShortTZ,         // Z07
  kISO8601ColonTZ,         // Z07:00
  kISO8601ColonSecondsTZ,  // Z07:00:00
  kNumTZ,                  // -0700
  kNumSecondsTZ,           // -070000
  kNumShortTZ,             // -07
  kNumColonTZ,             // -07:00
  kNumColonSecondsTZ,      // -07:00:00
  kFracSecond0,            // .000 or ,000
  kFracSecond9,            // .999 or ,999
};

namespace {

using Elem = DateLayout::Elem;

constexpr std::array<std::string_view, 12> kLongMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 12> kShortMonths = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kLongDays = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 7> kShortDays = {"Sun", "Mon", "Tue", "Wed",
                                                        "Thu", "Fri", "Sat"};
// Days before each month in a common year; [12] is the length of the year.
constexpr std::array<int, 13> kDaysBefore = {0,   31,  59,  90,  120, 151, 181,
                                             212, 243, 273, 304, 334, 365};

bool isLeap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int daysIn(int month, int year) {
  if (month == 2 && isLeap(year)) return 29;
  return kDaysBefore[month] - kDaysBefore[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool isDigit(std::string_view s, std::size_t i) {
  return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

bool commaOrPeriod(char c) { return c == '.' || c == ','; }

bool startsWithLowerCase(std::string_view s) {
  if (s.empty()) return false;
  util::DecodedRune r = util::DecodeRune(s, 0);
  return r.valid && utf8proc_category(static_cast<utf8proc_int32_t>(r.rune)) ==
                        UTF8PROC_CATEGORY_LL;
}

struct NextChunk {
  std::size_t prefix_len;  // literal text before the element
  Elem elem;               // kNone: no element in the rest of the layout
  std::size_t elem_len;
  int digits = 0;
  char separator = 0;
};

// Finds the first element of `layout`.
NextChunk nextChunk(std::string_view layout) {
  auto at = [&](std::size_t i, std::string_view word) { return layout.substr(i, word.size()) == word; };
  for (std::size_t i = 0; i < layout.size(); ++i) {
    switch (layout[i]) {
      case 'J':  // January, Jan
        if (at(i, "January")) return {i, Elem::kLongMonth, 7};
        if (at(i, "Jan") && !startsWithLowerCase(layout.substr(i + 3))) return {i, Elem::kMonth, 3};
        break;
      case 'M':  // Monday, Mon, MST
        if (at(i, "Monday")) return {i, Elem::kLongWeekDay, 6};
        if (at(i, "Mon") && !startsWithLowerCase(layout.substr(i + 3))) {
          return {i, Elem::kWeekDay, 3};
        }
        if (at(i, "MST")) return {i, Elem::kTZ, 3};
        break;
      case '0':  // 01, 02, 03, 04, 05, 06, 002
        if (i + 1 < layout.size() && layout[i + 1] >= '1' && layout[i + 1] <= '6') {
          static constexpr Elem kZeroElems[] = {Elem::kZeroMonth,  Elem::kZeroDay,
                                                Elem::kZeroHour12, Elem::kZeroMinute,
                                                Elem::kZeroSecond, Elem::kYear};
          return {i, kZeroElems[layout[i + 1] - '1'], 2};
        }
        if (at(i, "002")) return {i, Elem::kZeroYearDay, 3};
        break;
      case '1':  // 15, 1
        if (at(i, "15")) return {i, Elem::kHour, 2};
        return {i, Elem::kNumMonth, 1};
      case '2':  // 2006, 2
        if (at(i, "2006")) return {i, Elem::kLongYear, 4};
        return {i, Elem::kDay, 1};
      case '_':  // _2, _2006, __2
        if (at(i, "_2")) {
          // _2006 is a literal underscore followed by the four-digit year.
          if (at(i, "_2006")) return {i + 1, Elem::kLongYear, 4};
          return {i, Elem::kUnderDay, 2};
        }
        if (at(i, "__2")) return {i, Elem::kUnderYearDay, 3};
        break;
      case '3':
        return {i, Elem::kHour12, 1};
      case '4':
        return {i, Elem::kMinute, 1};
      case '5':
        return {i, Elem::kSecond, 1};
      case 'P':
        if (at(i, "PM")) return {i, Elem::kPM, 2};
        break;
      case 'p':
        if (at(i, "pm")) return {i, Elem::kpm, 2};
        break;
      case '-':  // -070000, -07:00:00, -0700, -07:00, -07
        if (at(i, "-070000")) return {i, Elem::kNumSecondsTZ, 7};
        if (at(i, "-07:00:00")) return {i, Elem::kNumColonSecondsTZ, 9};
        if (at(i, "-0700")) return {i, Elem::kNumTZ, 5};
        if (at(i, "-07:00")) return {i, Elem::kNumColonTZ, 6};
        if (at(i, "-07")) return {i, Elem::kNumShortTZ, 3};
        break;
      case 'Z':  // Z070000, Z07:00:00, Z0700, Z07:00, Z07
        if (at(i, "Z070000")) return {i, Elem::kISO8601SecondsTZ, 7};
        if (at(i, "Z07:00:00")) return {i, Elem::kISO8601ColonSecondsTZ, 9};
        if (at(i, "Z0700")) return {i, Elem::kISO8601TZ, 5};
        if (at(i, "Z07:00")) return {i, Elem::kISO8601ColonTZ, 6};
        if (at(i, "Z07")) return {i, Elem::kISO8601ShortTZ, 3};
        break;
      case '.':
      case ',':  // .000, ,000, .999, ,999: a fraction only when no other digit follows the run
        if (i + 1 < layout.size() && (layout[i + 1] == '0' || layout[i + 1] == '9')) {
          const char ch = layout[i + 1];
          std::size_t j = i + 1;
          while (j < layout.size() && layout[j] == ch) ++j;
          if (!isDigit(layout, j)) {
            return {i, ch == '0' ? Elem::kFracSecond0 : Elem::kFracSecond9, j - i,
                    static_cast<int>(j - i - 1), layout[i]};
          }
        }
        break;
      default:
        break;
    }
  }
  return {layout.size(), Elem::kNone, 0};
}

// Reads one or two digits (exactly two when `fixed`).
bool getNum(std::string_view& s, bool fixed, int* out) {
  if (!isDigit(s, 0)) return false;
  if (!isDigit(s, 1)) {
    if (fixed) return false;
    *out = s[0] - '0';
    s.remove_prefix(1);
    return true;
  }
  *out = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return true;
}

// Reads one to three digits (exactly three when `fixed`).
bool getNum3(std::string_view& s, bool fixed, int* out) {
  int n = 0;
  std::size_t i = 0;
  for (; i < 3 && isDigit(s, i); ++i) n = n * 10 + (s[i] - '0');
  if (i == 0 || (fixed && i != 3)) return false;
  *out = n;
  s.remove_prefix(i);
  return true;
}

// Exactly `n` digits.
bool getFixed(std::string_view s, std::size_t n, int* out) {
  if (s.size() < n) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!isDigit(s, i)) return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

// ASCII letters compared without regard to case; other bytes exactly.
bool matchFold(std::string_view value, std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    char a = value[i], b = name[i];
    if (a == b) continue;
    a = static_cast<char>(a | 0x20);
    b = static_cast<char>(b | 0x20);
    if (a != b || a < 'a' || a > 'z') return false;
  }
  return true;
}

template <std::size_t N>
int lookupName(const std::array<std::string_view, N>& names, std::string_view& value) {
  for (std::size_t i = 0; i < N; ++i) {
    if (value.size() >= names[i].size() && matchFold(value, names[i])) {
      value.remove_prefix(names[i].size());
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The fraction at the start of `value`: a point or comma and `nbytes - 1` digits. Digits beyond
// nanoseconds are read but do not count.
bool parseNanoseconds(std::string_view value, std::size_t nbytes, int* out) {
  if (value.empty() || !commaOrPeriod(value[0])) return false;
  int ns = 0;
  std::size_t used = 0;
  for (std::size_t i = 1; i < nbytes; ++i) {
    if (!isDigit(value, i)) return false;
    if (used < 9) {
      ns = ns * 10 + (value[i] - '0');
      ++used;
    }
  }
  for (; used < 9; ++used) ns *= 10;
  *out = ns;
  return true;
}

// A signed hour offset after a zone name such as GMT: "+3", "-11". Returns its length, 0 if none.
std::size_t signedOffsetLength(std::string_view value) {
  if (value.empty() || (value[0] != '+' && value[0] != '-')) return 0;
  std::size_t i = 1;
  std::int64_t x = 0;
  while (i < value.size() && isDigit(value, i) && x <= 23) x = x * 10 + (value[i++] - '0');
  if (i == 1 || x > 23) return 0;
  return i;
}

// The length of a zone abbreviation at the start of `value`, or 0: three upper-case letters, four
// or five ending in T (and WITA), ChST and MeST, GMT with an optional hour offset, or a bare
// signed hour offset.
std::size_t zoneNameLength(std::string_view value) {
  if (value.size() < 3) return 0;
  if (value.substr(0, 4) == "ChST" || value.substr(0, 4) == "MeST") return 4;
  if (value.substr(0, 3) == "GMT") return 3 + signedOffsetLength(value.substr(3));
  if (value[0] == '+' || value[0] == '-') return signedOffsetLength(value);
  std::size_t upper = 0;
  while (upper < 6 && upper < value.size() && value[upper] >= 'A' && value[upper] <= 'Z') ++upper;
  switch (upper) {
    case 3:
      return 3;
    case 4:
      return value[3] == 'T' || value.substr(0, 4) == "WITA" ? 4 : 0;
    case 5:
      return value[4] == 'T' ? 5 : 0;
    default:
      return 0;
  }
}

// The offset of the local zone's abbreviation `name` around the wall-clock time `wall` (seconds
// since 1970 read as UTC), or nothing when `name` is not one of the local zone's abbreviations.
std::optional<int> localZoneOffset(std::string_view name, std::int64_t wall) {
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
  // Most abbreviations in data are not the local zone's: answer those without the clock.
  if ((tzname[0] == nullptr || name != tzname[0]) && (tzname[1] == nullptr || name != tzname[1])) {
    return std::nullopt;
  }
  auto named = [&](std::int64_t at) -> std::optional<int> {
    time_t t = static_cast<time_t>(at);
    struct tm tm {};
    if (localtime_r(&t, &tm) == nullptr || tm.tm_zone == nullptr) return std::nullopt;
    if (name != tm.tm_zone) return std::nullopt;
    return static_cast<int>(tm.tm_gmtoff);
  };
  // The abbreviation in effect at that wall-clock time wins; otherwise the offset it has at
  // another time of that year (a summer-time name given for a winter date).
  time_t t = static_cast<time_t>(wall);
  struct tm tm {};
  if (localtime_r(&t, &tm) != nullptr) {
    if (auto off = named(wall - tm.tm_gmtoff)) return off;
  }
  for (int week = 0; week < 53; ++week) {
    if (auto off = named(wall + static_cast<std::int64_t>(week) * 7 * 86400)) return off;
  }
  return std::nullopt;
}

void appendInt(std::string& out, std::int64_t x, int width) {
  std::uint64_t u = static_cast<std::uint64_t>(x);
  if (x < 0) {
    out.push_back('-');
    u = 0 - u;
  }
  char buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(buf[--n]);
}

template <std::size_t N>
void appendName(std::string& out, const std::array<std::string_view, N>& names, int index) {
  if (index >= 0 && index < static_cast<int>(N)) {
    out.append(names[index]);
  } else {
    appendInt(out, index, 0);
  }
}

bool isISOZone(Elem e) { return e >= Elem::kISO8601TZ && e <= Elem::kISO8601ColonSecondsTZ; }

}  // namespace

DateLayout::DateLayout(std::string_view layout) : text_(layout) {
  std::string_view rest = text_;
  for (;;) {
    NextChunk next = nextChunk(rest);
    Chunk chunk;
    chunk.prefix = std::string(rest.substr(0, next.prefix_len));
    chunk.elem = next.elem;
    chunk.text = std::string(rest.substr(next.prefix_len, next.elem_len));
    chunk.digits = next.digits;
    chunk.separator = next.separator;
    chunks_.push_back(std::move(chunk));
    if (next.elem == Elem::kNone) break;
    rest.remove_prefix(next.prefix_len + next.elem_len);
  }
}

util::Result<Moment> DateLayout::Parse(std::string_view value) const {
  int year = 0, month = -1, day = -1, yday = -1, hour = 0, minute = 0, second = 0, nsec = 0;
  bool am = false, pm = false;
  bool utc = false;
  bool has_offset = false;
  int zone_offset = 0;
  std::string_view zone_name;

  for (std::size_t ci = 0; ci < chunks_.size(); ++ci) {
    const Chunk& c = chunks_[ci];
    if (value.substr(0, c.prefix.size()) != c.prefix) {
      return util::Failf("cannot parse {} as {}", util::Quote(value), util::Quote(c.prefix));
    }
    value.remove_prefix(c.prefix.size());
    if (c.elem == Elem::kNone) {
      if (!value.empty()) return util::Failf("extra text: {}", util::Quote(value));
      break;
    }
    const std::string_view hold = value;
    bool ok = true;
    const char* range = nullptr;
    switch (c.elem) {
      case Elem::kYear:
        ok = getFixed(value, 2, &year);
        if (ok) {
          value.remove_prefix(2);
          year += year >= 69 ? 1900 : 2000;
        }
        break;
      case Elem::kLongYear:
        ok = getFixed(value, 4, &year);
        if (ok) value.remove_prefix(4);
        break;
      case Elem::kMonth:
        month = lookupName(kShortMonths, value) + 1;
        ok = month > 0;
        break;
      case Elem::kLongMonth:
        month = lookupName(kLongMonths, value) + 1;
        ok = month > 0;
        break;
      case Elem::kNumMonth:
      case Elem::kZeroMonth:
        ok = getNum(value, c.elem == Elem::kZeroMonth, &month);
        if (ok && (month <= 0 || month > 12)) range = "month";
        break;
      case Elem::kWeekDay:  // a weekday is checked for its name only
        ok = lookupName(kShortDays, value) >= 0;
        break;
      case Elem::kLongWeekDay:
        ok = lookupName(kLongDays, value) >= 0;
        break;
      case Elem::kDay:
      case Elem::kUnderDay:
      case Elem::kZeroDay:
        if (c.elem == Elem::kUnderDay && !value.empty() && value[0] == ' ') value.remove_prefix(1);
        ok = getNum(value, c.elem == Elem::kZeroDay, &day);
        break;
      case Elem::kUnderYearDay:
      case Elem::kZeroYearDay:
        for (int i = 0; i < 2; ++i) {
          if (c.elem == Elem::kUnderYearDay && !value.empty() && value[0] == ' ') {
            value.remove_prefix(1);
          }
        }
        ok = getNum3(value, c.elem == Elem::kZeroYearDay, &yday);
        break;
      case Elem::kHour:
        ok = getNum(value, false, &hour);
        if (ok && hour >= 24) range = "hour";
        break;
      case Elem::kHour12:
      case Elem::kZeroHour12:
        ok = getNum(value, c.elem == Elem::kZeroHour12, &hour);
        if (ok && hour > 12) range = "hour";
        break;
      case Elem::kMinute:
      case Elem::kZeroMinute:
        ok = getNum(value, c.elem == Elem::kZeroMinute, &minute);
        if (ok && minute >= 60) range = "minute";
        break;
      case Elem::kSecond:
      case Elem::kZeroSecond: {
        ok = getNum(value, c.elem == Elem::kZeroSecond, &second);
        if (!ok) break;
        if (second >= 60) {
          range = "second";
          break;
        }
        // A fraction written after the seconds is read even when the layout has no fraction
        // element (when it has one, that element reads it).
        if (value.size() >= 2 && commaOrPeriod(value[0]) && isDigit(value, 1)) {
          const Elem after = chunks_[ci + 1].elem;
          if (after == Elem::kFracSecond0 || after == Elem::kFracSecond9) break;
          std::size_t n = 2;
          while (isDigit(value, n)) ++n;
          ok = parseNanoseconds(value, n, &nsec);
          value.remove_prefix(n);
        }
        break;
      }
      case Elem::kPM:
      case Elem::kpm: {
        const bool upper = c.elem == Elem::kPM;
        const std::string_view p = value.substr(0, 2);
        if (p == (upper ? "PM" : "pm")) {
          pm = true;
        } else if (p == (upper ? "AM" : "am")) {
          am = true;
        } else {
          ok = false;
          break;
        }
        value.remove_prefix(2);
        break;
      }
      case Elem::kISO8601TZ:
      case Elem::kISO8601SecondsTZ:
      case Elem::kISO8601ShortTZ:
      case Elem::kISO8601ColonTZ:
      case Elem::kISO8601ColonSecondsTZ:
      case Elem::kNumTZ:
      case Elem::kNumSecondsTZ:
      case Elem::kNumShortTZ:
      case Elem::kNumColonTZ:
      case Elem::kNumColonSecondsTZ: {
        if (isISOZone(c.elem) && !value.empty() && value[0] == 'Z') {
          value.remove_prefix(1);
          utc = true;
          break;
        }
        // Positions of hours, minutes and seconds in the offset's shape; -1 when absent.
        std::size_t len = 0;
        int hh = 1, mm = -1, ss = -1;
        switch (c.elem) {
          case Elem::kISO8601ColonTZ:
          case Elem::kNumColonTZ:
            len = 6, mm = 4;
            ok = value.size() >= len && value[3] == ':';
            break;
          case Elem::kISO8601ShortTZ:
          case Elem::kNumShortTZ:
            len = 3;
            ok = value.size() >= len;
            break;
          case Elem::kISO8601ColonSecondsTZ:
          case Elem::kNumColonSecondsTZ:
            len = 9, mm = 4, ss = 7;
            ok = value.size() >= len && value[3] == ':' && value[6] == ':';
            break;
          case Elem::kISO8601SecondsTZ:
          case Elem::kNumSecondsTZ:
            len = 7, mm = 3, ss = 5;
            ok = value.size() >= len;
            break;
          default:
            len = 5, mm = 3;
            ok = value.size() >= len;
            break;
        }
        if (!ok) break;
        int h = 0, m = 0, s = 0;
        ok = getFixed(value.substr(hh), 2, &h) && (mm < 0 || getFixed(value.substr(mm), 2, &m)) &&
             (ss < 0 || getFixed(value.substr(ss), 2, &s)) && (value[0] == '+' || value[0] == '-');
        if (!ok) break;
        // Offsets of 24 hours or 60 minutes do occur in the wild, so only larger ones fail.
        if (h > 24) range = "time zone offset hour";
        if (m > 60) range = "time zone offset minute";
        if (s > 60) range = "time zone offset second";
        zone_offset = (h * 60 + m) * 60 + s;
        if (value[0] == '-') zone_offset = -zone_offset;
        has_offset = true;
        value.remove_prefix(len);
        break;
      }
      case Elem::kTZ: {
        if (value.substr(0, 3) == "UTC") {
          utc = true;
          value.remove_prefix(3);
          break;
        }
        const std::size_t n = zoneNameLength(value);
        ok = n > 0;
        if (ok) {
          zone_name = value.substr(0, n);
          value.remove_prefix(n);
        }
        break;
      }
      case Elem::kFracSecond0: {
        const std::size_t n = 1 + static_cast<std::size_t>(c.digits);
        ok = value.size() >= n && parseNanoseconds(value, n, &nsec);
        if (ok) value.remove_prefix(n);
        break;
      }
      case Elem::kFracSecond9: {
        if (value.size() < 2 || !commaOrPeriod(value[0]) || !isDigit(value, 1)) break;  // omitted
        std::size_t n = 2;
        while (isDigit(value, n)) ++n;
        ok = parseNanoseconds(value, n, &nsec);
        value.remove_prefix(n);
        break;
      }
      case Elem::kNone:
        break;
    }
    if (range != nullptr) return util::Failf("{} out of range", range);
    if (!ok) return util::Failf("cannot parse {} as {}", util::Quote(hold), util::Quote(c.text));
  }

  if (pm && hour < 12) {
    hour += 12;
  } else if (am && hour == 12) {
    hour = 0;
  }

  if (yday >= 0) {
    int m = 0, d = 0;
    if (isLeap(year)) {
      if (yday == 31 + 29) {
        m = 2;
        d = 29;
      } else if (yday > 31 + 29) {
        --yday;
      }
    }
    if (yday < 1 || yday > 365) return util::Fail("day-of-year out of range");
    if (m == 0) {
      m = (yday - 1) / 31 + 1;
      if (kDaysBefore[m] < yday) ++m;
      d = yday - kDaysBefore[m - 1];
    }
    if (month >= 0 && month != m) return util::Fail("day-of-year does not match month");
    month = m;
    if (day >= 0 && day != d) return util::Fail("day-of-year does not match day");
    day = d;
  } else {
    if (month < 0) month = 1;
    if (day < 0) day = 1;
  }
  if (day < 1 || day > daysIn(month, year)) return util::Fail("day out of range");

  Moment out;
  out.year = year;
  out.month = month;
  out.day = day;
  out.hour = hour;
  out.minute = minute;
  out.second = second;
  out.nanosecond = nsec;
  if (utc) {
    // "Z" or "UTC": the defaults.
  } else if (has_offset) {
    out.offset = zone_offset;
    out.zone = std::string(zone_name);
  } else if (!zone_name.empty()) {
    const std::int64_t wall =
        daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    out.offset = localZoneOffset(zone_name, wall).value_or(0);
    out.zone = std::string(zone_name);
  }
  return out;
}

void DateLayout::Format(const Moment& m, std::string& out) const {
  for (const Chunk& c : chunks_) {
    out.append(c.prefix);
    switch (c.elem) {
      case Elem::kNone:
        break;
      case Elem::kYear: {
        const int y = m.year < 0 ? -m.year : m.year;
        appendInt(out, y % 100, 2);
        break;
      }
      case Elem::kLongYear:
        appendInt(out, m.year, 4);
        break;
      case Elem::kMonth:
        appendName(out, kShortMonths, m.month - 1);
        break;
      case Elem::kLongMonth:
        appendName(out, kLongMonths, m.month - 1);
        break;
      case Elem::kNumMonth:
        appendInt(out, m.month, 0);
        break;
      case Elem::kZeroMonth:
        appendInt(out, m.month, 2);
        break;
      case Elem::kWeekDay:
      case Elem::kLongWeekDay: {
        const int month = m.month >= 1 && m.month <= 12 ? m.month : 1;
        const std::int64_t days = daysFromCivil(m.year, month, m.day);
        const int wd = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
        appendName(out, c.elem == Elem::kWeekDay ? kShortDays : kLongDays, wd);
        break;
      }
      case Elem::kDay:
        appendInt(out, m.day, 0);
        break;
      case Elem::kUnderDay:
        if (m.day < 10) out.push_back(' ');
        appendInt(out, m.day, 0);
        break;
      case Elem::kZeroDay:
        appendInt(out, m.day, 2);
        break;
      case Elem::kUnderYearDay:
      case Elem::kZeroYearDay: {
        const int month = m.month >= 1 && m.month <= 12 ? m.month : 1;
        const int yday = kDaysBefore[month - 1] + m.day + (month > 2 && isLeap(m.year) ? 1 : 0);
        if (c.elem == Elem::kUnderYearDay) {
          if (yday < 100) out.push_back(' ');
          if (yday < 10) out.push_back(' ');
          appendInt(out, yday, 0);
        } else {
          appendInt(out, yday, 3);
        }
        break;
      }
      case Elem::kHour:
        appendInt(out, m.hour, 2);
        break;
      case Elem::kHour12:
      case Elem::kZeroHour12: {
        int h = m.hour % 12;
        if (h == 0) h = 12;
        appendInt(out, h, c.elem == Elem::kZeroHour12 ? 2 : 0);
        break;
      }
      case Elem::kMinute:
        appendInt(out, m.minute, 0);
        break;
      case Elem::kZeroMinute:
        appendInt(out, m.minute, 2);
        break;
      case Elem::kSecond:
        appendInt(out, m.second, 0);
        break;
      case Elem::kZeroSecond:
        appendInt(out, m.second, 2);
        break;
      case Elem::kPM:
        out.append(m.hour >= 12 ? "PM" : "AM");
        break;
      case Elem::kpm:
        out.append(m.hour >= 12 ? "pm" : "am");
        break;
      case Elem::kTZ:
        if (!m.zone.empty()) {
          out.append(m.zone);
          break;
        }
        [[fallthrough]];  // a bare offset prints as -0700
      case Elem::kISO8601TZ:
      case Elem::kISO8601SecondsTZ:
      case Elem::kISO8601ShortTZ:
      case Elem::kISO8601ColonTZ:
      case Elem::kISO8601ColonSecondsTZ:
      case Elem::kNumTZ:
      case Elem::kNumSecondsTZ:
      case Elem::kNumShortTZ:
      case Elem::kNumColonTZ:
      case Elem::kNumColonSecondsTZ: {
        const Elem e = c.elem == Elem::kTZ ? Elem::kNumTZ : c.elem;
        if (m.offset == 0 && isISOZone(e)) {
          out.push_back('Z');
          break;
        }
        int zone = m.offset / 60;  // minutes
        int abs_offset = m.offset;
        if (zone < 0) {
          out.push_back('-');
          zone = -zone;
          abs_offset = -abs_offset;
        } else {
          out.push_back('+');
        }
        appendInt(out, zone / 60, 2);
        const bool colon = e == Elem::kISO8601ColonTZ || e == Elem::kNumColonTZ ||
                           e == Elem::kISO8601ColonSecondsTZ || e == Elem::kNumColonSecondsTZ;
        const bool seconds = e == Elem::kISO8601SecondsTZ || e == Elem::kNumSecondsTZ ||
                             e == Elem::kISO8601ColonSecondsTZ || e == Elem::kNumColonSecondsTZ;
        if (colon) out.push_back(':');
        if (e != Elem::kNumShortTZ && e != Elem::kISO8601ShortTZ) appendInt(out, zone % 60, 2);
        if (seconds) {
          if (colon) out.push_back(':');
          appendInt(out, abs_offset % 60, 2);
        }
        break;
      }
      case Elem::kFracSecond0:
      case Elem::kFracSecond9: {
        const bool trim = c.elem == Elem::kFracSecond9;
        if (trim && m.nanosecond == 0) break;
        const std::size_t start = out.size();
        out.push_back(c.separator);
        std::string digits;
        appendInt(digits, m.nanosecond, 9);
        digits.resize(static_cast<std::size_t>(c.digits), '0');
        out.append(digits);
        if (trim) {
          while (out.size() > start && out.back() == '0') out.pop_back();
          if (out.size() == start + 1) out.pop_back();  // a bare point
        }
        break;
      }
    }
  }
}

bool DateLayout::HasElements() const {
  for (const Chunk& c : chunks_) {
    if (c.elem != Elem::kNone) return true;
  }
  return false;
}

// ---- The layout as a spreadsheet number-format code ----
//
// Each element maps to the code's date part of the same form ("2006" to "yyyy", "Jan" to "mmm",
// "04" to "mm"); literal text is escaped, ASCII with a backslash and other text in double
// quotes. Elements a spreadsheet cannot show (zones, blank-padded days, days of the year, a
// lower-case pm, a trimmed fraction) give no code.
namespace {

void appendSheetLiteral(std::string_view text, std::string& out) {
  bool quoted = false;
  for (char c : text) {
    const bool ascii = static_cast<unsigned char>(c) < 0x80;
    if (ascii && quoted) {
      out.push_back('"');
      quoted = false;
    }
    if (ascii) {
      out.push_back('\\');
      out.push_back(c);
    } else {
      if (!quoted) out.push_back('"');
      quoted = true;
      out.push_back(c);
    }
  }
  if (quoted) out.push_back('"');
}

}  // namespace

std::optional<std::string> DateLayout::SpreadsheetCode() const {
  std::string code;
  bool twelve_hour = false;
  bool am_pm = false;
  bool has_date = false;
  for (const Chunk& c : chunks_) {
    appendSheetLiteral(c.prefix, code);
    switch (c.elem) {
      case Elem::kNone: break;
      case Elem::kLongMonth: code += "mmmm"; has_date = true; break;
      case Elem::kMonth: code += "mmm"; has_date = true; break;
      case Elem::kNumMonth: code += "m"; has_date = true; break;
      case Elem::kZeroMonth: code += "mm"; has_date = true; break;
      case Elem::kLongWeekDay: code += "dddd"; break;
      case Elem::kWeekDay: code += "ddd"; break;
      case Elem::kDay: code += "d"; has_date = true; break;
      case Elem::kZeroDay: code += "dd"; has_date = true; break;
      case Elem::kLongYear: code += "yyyy"; has_date = true; break;
      case Elem::kYear: code += "yy"; has_date = true; break;
      case Elem::kHour: code += "hh"; break;
      case Elem::kHour12: code += "h"; twelve_hour = true; break;
      case Elem::kZeroHour12: code += "hh"; twelve_hour = true; break;
      case Elem::kMinute: code += "m"; break;
      case Elem::kZeroMinute: code += "mm"; break;
      case Elem::kSecond: code += "s"; break;
      case Elem::kZeroSecond: code += "ss"; break;
      case Elem::kPM: code += "AM/PM"; am_pm = true; break;
      case Elem::kFracSecond0:
        if (c.separator != '.') return std::nullopt;
        code += '.';
        code.append(static_cast<std::size_t>(c.digits), '0');
        break;
      default: return std::nullopt;
    }
  }
  if (!has_date || twelve_hour != am_pm) return std::nullopt;
  return code;
}

}  // namespace corvane::transform
