// Reading and writing dates through reference-moment layouts.
//
// A layout is cut once, left to right, into chunks: literal text followed by one element (the
// last chunk has literal text only). Parse walks the chunks over the value: the literal must
// match byte for byte, then the element reads its part of the date. Single fields are range
// checked as they are read; the day of the month is checked once the year and month are known.
// Format walks the same chunks and prints each element from the moment's fields, and
// SpreadsheetCode maps them to the date parts of a spreadsheet number format. All three take
// what an element stands for from one table (kElems): its part of the date, how many digits
// are read, how wide it is written and padded, its range, its names and its spreadsheet form.
//
// Tested by tests/transform/datelayout_test.cc.
#include "transform/datelayout.h"

#include <time.h>
#include <utf8proc.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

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

// Reads one to `max` digits (exactly `max` when `fixed`).
bool readNumber(std::string_view& s, std::size_t max, bool fixed, int* out) {
  int n = 0;
  std::size_t i = 0;
  for (; i < max && isDigit(s, i); ++i) n = n * 10 + (s[i] - '0');
  if (i == 0 || (fixed && i != max)) return false;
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

int lookupName(std::span<const std::string_view> names, std::string_view& value) {
  for (std::size_t i = 0; i < names.size(); ++i) {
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

void appendName(std::string& out, std::span<const std::string_view> names, int index) {
  if (index >= 0 && index < static_cast<int>(names.size())) {
    out.append(names[index]);
  } else {
    appendInt(out, index, 0);
  }
}

// ---- The element table ----
//
// One row per element, in the order of DateLayout::Elem: the part of a date it stands for and
// how Parse reads it, Format writes it and SpreadsheetCode shows it.

enum class Part : std::uint8_t {
  kNone,
  kYear,     // four digits
  kYear2,    // the last two digits; read as 1969 to 2068
  kMonth,    // 1 to 12
  kDay,      // of the month
  kYearDay,  // 1 to 366
  kHour,     // 0 to 23
  kHour12,   // on a 12-hour clock: 0 to 12 read, 1 to 12 written
  kMinute,
  kSecond,
  kMonthName,
  kWeekDayName,  // read for its name only
  kAmPm,
  kZone,      // an abbreviation, or "UTC"; written as its offset when the moment has none
  kOffset,    // a numeric offset from UTC
  kFraction,  // of a second
};

// The shape of a numeric offset: -07, -0700, -070000, -07:00 or -07:00:00, or the same with Z
// standing for UTC.
struct OffsetShape {
  bool iso = false;  // Z for a zero offset
  bool minutes = false;
  bool seconds = false;
  bool colon = false;
};

struct ElemInfo {
  Part part = Part::kNone;
  // Numbers: at most `digits` digits are read, exactly that many when `fixed`; written at least
  // `width` wide, padded with `pad` ('0', or ' ', which reading skips). Fractions: `fixed` for
  // all the layout's digits, else trailing zeros are trimmed and the fraction may be absent.
  std::uint8_t digits = 0;
  bool fixed = false;
  std::uint8_t width = 0;
  char pad = '0';
  // Numbers checked as they are read: in [lo, hi], else "<range> out of range".
  const char* range = nullptr;
  int lo = 0, hi = 0;
  std::span<const std::string_view> names;  // names: the list read and written
  OffsetShape offset;                       // zones and offsets
  std::string_view sheet;  // the spreadsheet code's date part; empty: none can show it
};

constexpr ElemInfo numberElem(Part part, int digits, bool fixed, int width, char pad,
                              std::string_view sheet, const char* range = nullptr, int lo = 0,
                              int hi = 0) {
  ElemInfo e;
  e.part = part;
  e.digits = static_cast<std::uint8_t>(digits);
  e.fixed = fixed;
  e.width = static_cast<std::uint8_t>(width);
  e.pad = pad;
  e.range = range;
  e.lo = lo;
  e.hi = hi;
  e.sheet = sheet;
  return e;
}

constexpr ElemInfo namedElem(Part part, std::span<const std::string_view> names,
                             std::string_view sheet) {
  ElemInfo e;
  e.part = part;
  e.names = names;
  e.sheet = sheet;
  return e;
}

constexpr ElemInfo zoneElem(Part part, OffsetShape shape) {
  ElemInfo e;
  e.part = part;
  e.offset = shape;
  return e;
}

constexpr ElemInfo otherElem(Part part, std::string_view sheet = {}, bool fixed = false) {
  ElemInfo e;
  e.part = part;
  e.sheet = sheet;
  e.fixed = fixed;
  return e;
}

constexpr ElemInfo kElems[] = {
    otherElem(Part::kNone),                                                    // no element
    namedElem(Part::kMonthName, kLongMonths, "mmmm"),                          // January
    namedElem(Part::kMonthName, kShortMonths, "mmm"),                          // Jan
    numberElem(Part::kMonth, 2, false, 0, '0', "m", "month", 1, 12),           // 1
    numberElem(Part::kMonth, 2, true, 2, '0', "mm", "month", 1, 12),           // 01
    namedElem(Part::kWeekDayName, kLongDays, "dddd"),                          // Monday
    namedElem(Part::kWeekDayName, kShortDays, "ddd"),                          // Mon
    numberElem(Part::kDay, 2, false, 0, '0', "d"),                             // 2
    numberElem(Part::kDay, 2, false, 2, ' ', ""),                              // _2
    numberElem(Part::kDay, 2, true, 2, '0', "dd"),                             // 02
    numberElem(Part::kYearDay, 3, false, 3, ' ', ""),                          // __2
    numberElem(Part::kYearDay, 3, true, 3, '0', ""),                           // 002
    numberElem(Part::kHour, 2, false, 2, '0', "hh", "hour", 0, 23),            // 15
    numberElem(Part::kHour12, 2, false, 0, '0', "h", "hour", 0, 12),           // 3
    numberElem(Part::kHour12, 2, true, 2, '0', "hh", "hour", 0, 12),           // 03
    numberElem(Part::kMinute, 2, false, 0, '0', "m", "minute", 0, 59),         // 4
    numberElem(Part::kMinute, 2, true, 2, '0', "mm", "minute", 0, 59),         // 04
    numberElem(Part::kSecond, 2, false, 0, '0', "s", "second", 0, 59),         // 5
    numberElem(Part::kSecond, 2, true, 2, '0', "ss", "second", 0, 59),         // 05
    numberElem(Part::kYear, 4, true, 4, '0', "yyyy"),                          // 2006
    numberElem(Part::kYear2, 2, true, 2, '0', "yy"),                           // 06
    otherElem(Part::kAmPm, "AM/PM"),                                           // PM
    otherElem(Part::kAmPm),                                                    // pm
    zoneElem(Part::kZone, {.minutes = true}),                                  // MST
    zoneElem(Part::kOffset, {.iso = true, .minutes = true}),                   // Z0700
    zoneElem(Part::kOffset, {.iso = true, .minutes = true, .seconds = true}),  // Z070000
    zoneElem(Part::kOffset, {.iso = true}),                                    // Z07
    zoneElem(Part::kOffset, {.iso = true, .minutes = true, .colon = true}),    // Z07:00
    // Z07:00:00
    zoneElem(Part::kOffset, {.iso = true, .minutes = true, .seconds = true, .colon = true}),
    zoneElem(Part::kOffset, {.minutes = true}),                                  // -0700
    zoneElem(Part::kOffset, {.minutes = true, .seconds = true}),                 // -070000
    zoneElem(Part::kOffset, {}),                                                 // -07
    zoneElem(Part::kOffset, {.minutes = true, .colon = true}),                   // -07:00
    zoneElem(Part::kOffset, {.minutes = true, .seconds = true, .colon = true}),  // -07:00:00
    otherElem(Part::kFraction, {}, /*fixed=*/true),                              // .000 or ,000
    otherElem(Part::kFraction),                                                  // .999 or ,999
};
static_assert(std::size(kElems) == static_cast<std::size_t>(Elem::kFracSecond9) + 1);

const ElemInfo& infoOf(Elem e) { return kElems[static_cast<std::size_t>(e)]; }

// Reads a numeric offset of `shape` at the start of `value` into `seconds_east`. Returns false
// when `value` does not hold one, or sets `range` when one of its fields is too large.
bool readOffset(std::string_view& value, OffsetShape shape, int* seconds_east, const char** range) {
  const std::size_t colon = shape.colon ? 1 : 0;
  const std::size_t len = 3 + (shape.minutes ? 2 + colon : 0) + (shape.seconds ? 2 + colon : 0);
  if (value.size() < len) return false;
  if (shape.colon && (value[3] != ':' || (shape.seconds && value[6] != ':'))) return false;
  int h = 0, m = 0, s = 0;
  if (!getFixed(value.substr(1), 2, &h) ||
      (shape.minutes && !getFixed(value.substr(3 + colon), 2, &m)) ||
      (shape.seconds && !getFixed(value.substr(5 + 2 * colon), 2, &s)) ||
      (value[0] != '+' && value[0] != '-')) {
    return false;
  }
  // Offsets of 24 hours or 60 minutes do occur in the wild, so only larger ones fail.
  if (h > 24) *range = "time zone offset hour";
  if (m > 60) *range = "time zone offset minute";
  if (s > 60) *range = "time zone offset second";
  *seconds_east = (h * 60 + m) * 60 + s;
  if (value[0] == '-') *seconds_east = -*seconds_east;
  value.remove_prefix(len);
  return true;
}

// Appends `seconds_east` in `shape`.
void appendOffset(std::string& out, int seconds_east, OffsetShape shape) {
  if (seconds_east == 0 && shape.iso) {
    out.push_back('Z');
    return;
  }
  int zone = seconds_east / 60;  // minutes
  int abs_offset = seconds_east;
  if (zone < 0) {
    out.push_back('-');
    zone = -zone;
    abs_offset = -abs_offset;
  } else {
    out.push_back('+');
  }
  appendInt(out, zone / 60, 2);
  if (shape.colon) out.push_back(':');
  if (shape.minutes) appendInt(out, zone % 60, 2);
  if (shape.seconds) {
    if (shape.colon) out.push_back(':');
    appendInt(out, abs_offset % 60, 2);
  }
}

// The day of the year of `m` (its month taken as January when out of range).
int dayOfYear(const Moment& m) {
  const int month = m.month >= 1 && m.month <= 12 ? m.month : 1;
  return kDaysBefore[month - 1] + m.day + (month > 2 && isLeap(m.year) ? 1 : 0);
}

// The day of the week of `m`, from 0 for Sunday (its month taken as January when out of range).
int dayOfWeek(const Moment& m) {
  const int month = m.month >= 1 && m.month <= 12 ? m.month : 1;
  const std::int64_t days = daysFromCivil(m.year, month, m.day);
  return static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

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
    const ElemInfo& e = infoOf(c.elem);
    bool ok = true;
    const char* range = nullptr;
    switch (e.part) {
      case Part::kMonthName:
      case Part::kWeekDayName: {
        const int index = lookupName(e.names, value);
        ok = index >= 0;
        if (e.part == Part::kMonthName) month = index + 1;
        break;
      }
      case Part::kAmPm: {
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
      case Part::kOffset:
        if (e.offset.iso && !value.empty() && value[0] == 'Z') {
          value.remove_prefix(1);
          utc = true;
          break;
        }
        ok = readOffset(value, e.offset, &zone_offset, &range);
        has_offset = ok;
        break;
      case Part::kZone: {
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
      case Part::kFraction: {
        if (e.fixed) {
          const std::size_t n = 1 + static_cast<std::size_t>(c.digits);
          ok = value.size() >= n && parseNanoseconds(value, n, &nsec);
          if (ok) value.remove_prefix(n);
          break;
        }
        if (value.size() < 2 || !commaOrPeriod(value[0]) || !isDigit(value, 1)) break;  // omitted
        std::size_t n = 2;
        while (isDigit(value, n)) ++n;
        ok = parseNanoseconds(value, n, &nsec);
        value.remove_prefix(n);
        break;
      }
      case Part::kNone:
        break;
      default: {  // a number
        if (e.pad == ' ') {
          for (int i = 1; i < e.width && !value.empty() && value[0] == ' '; ++i) {
            value.remove_prefix(1);
          }
        }
        int n = 0;
        ok = readNumber(value, e.digits, e.fixed, &n);
        if (!ok) break;
        if (e.range != nullptr && (n < e.lo || n > e.hi)) {
          range = e.range;
          break;
        }
        switch (e.part) {
          case Part::kYear:
            year = n;
            break;
          case Part::kYear2:
            year = n + (n >= 69 ? 1900 : 2000);
            break;
          case Part::kMonth:
            month = n;
            break;
          case Part::kDay:
            day = n;
            break;
          case Part::kYearDay:
            yday = n;
            break;
          case Part::kMinute:
            minute = n;
            break;
          case Part::kSecond:
            second = n;
            break;
          default:
            hour = n;
            break;  // kHour, kHour12
        }
        // A fraction written after the seconds is read even when the layout has no fraction
        // element (when it has one, that element reads it).
        if (e.part == Part::kSecond && value.size() >= 2 && commaOrPeriod(value[0]) &&
            isDigit(value, 1) && infoOf(chunks_[ci + 1].elem).part != Part::kFraction) {
          std::size_t len = 2;
          while (isDigit(value, len)) ++len;
          ok = parseNanoseconds(value, len, &nsec);
          value.remove_prefix(len);
        }
        break;
      }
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
    const ElemInfo& e = infoOf(c.elem);
    int n = 0;  // a number's value
    switch (e.part) {
      case Part::kNone:
        continue;
      case Part::kMonthName:
        appendName(out, e.names, m.month - 1);
        continue;
      case Part::kWeekDayName:
        appendName(out, e.names, dayOfWeek(m));
        continue;
      case Part::kAmPm:
        if (c.elem == Elem::kPM) {
          out.append(m.hour >= 12 ? "PM" : "AM");
        } else {
          out.append(m.hour >= 12 ? "pm" : "am");
        }
        continue;
      case Part::kZone:
        if (!m.zone.empty()) {
          out.append(m.zone);
          continue;
        }
        [[fallthrough]];  // a bare offset prints as -0700
      case Part::kOffset:
        appendOffset(out, m.offset, e.offset);
        continue;
      case Part::kFraction: {
        const bool trim = !e.fixed;
        if (trim && m.nanosecond == 0) continue;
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
        continue;
      }
      case Part::kYear:
        n = m.year;
        break;
      case Part::kYear2:
        n = (m.year < 0 ? -m.year : m.year) % 100;
        break;
      case Part::kMonth:
        n = m.month;
        break;
      case Part::kDay:
        n = m.day;
        break;
      case Part::kYearDay:
        n = dayOfYear(m);
        break;
      case Part::kHour:
        n = m.hour;
        break;
      case Part::kHour12:
        n = m.hour % 12 == 0 ? 12 : m.hour % 12;
        break;
      case Part::kMinute:
        n = m.minute;
        break;
      case Part::kSecond:
        n = m.second;
        break;
    }
    if (e.pad == ' ') {
      for (int i = 1, below = 10; i < e.width; ++i, below *= 10) {
        if (n < below) out.push_back(' ');
      }
    }
    appendInt(out, n, e.pad == '0' ? e.width : 0);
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
    const ElemInfo& e = infoOf(c.elem);
    if (e.part == Part::kNone) continue;
    if (c.elem == Elem::kFracSecond0) {
      if (c.separator != '.') return std::nullopt;
      code += '.';
      code.append(static_cast<std::size_t>(c.digits), '0');
      continue;
    }
    if (e.sheet.empty()) return std::nullopt;
    code += e.sheet;
    has_date = has_date || e.part == Part::kYear || e.part == Part::kYear2 ||
               e.part == Part::kMonth || e.part == Part::kMonthName || e.part == Part::kDay;
    twelve_hour = twelve_hour || e.part == Part::kHour12;
    am_pm = am_pm || e.part == Part::kAmPm;
  }
  if (!has_date || twelve_hour != am_pm) return std::nullopt;
  return code;
}

}  // namespace corvane::transform
