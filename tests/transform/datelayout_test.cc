// Reading and writing dates through reference-moment layouts.
#include "transform/datelayout.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include "testing/expect.h"

namespace corvane::transform {
namespace {

// A moment as one line: date, time with nanoseconds, offset in seconds and zone name.
std::string dump(const Moment& m) {
  // The year is padded to four digits, so a moment read without a year shows as 0000. An empty
  // zone name becomes "-", which keeps a value read with a bare offset (7200 -) apart from one
  // that carries a name (3600 CET).
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:09} {} {}", m.year, m.month, m.day,
                     m.hour, m.minute, m.second, m.nanosecond, m.offset,
                     m.zone.empty() ? "-" : m.zone);
}

// One row of the table below. The meaning of want hangs on fails, which defaults to false, so rows
// that expect success leave it out.
struct ParseCase {
  std::string layout;
  std::string value;
  std::string want;  // dump of the moment, or the whole error message
  bool fails = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ParseCase. Without it a failing row would be shown as raw bytes instead of its layout and value.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.layout << " <- " << c.value; }

// The fixture holds no state; it only ties TEST_P and the table to the parameter type ParseCase.
class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsOrFails) {
  const ParseCase& c = GetParam();
  auto got = DateLayout(c.layout).Parse(c.value);
  if (c.fails) {
    // A "cannot parse" message quotes what was left of the value and the layout piece that stopped
    // it. Layout "Jan 2006" takes "Sep" from "Sept 2024", then meets "t 2024" where a space is
    // due, hence the text "t 2024" as " ".
    EXPECT_ERROR(got, c.want);
  } else {
    // This returns from the test on an error, so the dereference after it only runs on a real
    // moment.
    ASSERT_OK(got);
    EXPECT_EQ(dump(*got), c.want);
  }
}

// Each row becomes its own test. Elements the layout lacks keep their defaults: "15:04" with
// "7:30" gives January 1 of year 0. Two-digit years turn over between 68 (2068) and 69 (1969). Day
// 060 of the year is February 29 in 2024 but March 1 in 2023. A fraction is accepted after the
// seconds even when the layout has none, and digits past the ninth are cut, not rounded. Offsets
// are in seconds: +053015 is 5*3600 + 30*60 + 15 = 19815. A zone abbreviation the local zone does
// not know is kept with offset 0.
INSTANTIATE_TEST_SUITE_P(
    Dates, ParseTest,
    ::testing::Values(
        ParseCase{"2006-01-02", "2024-03-14", "2024-03-14 00:00:00.000000000 0 UTC"},
        ParseCase{"01/02/2006", "03/14/2024", "2024-03-14 00:00:00.000000000 0 UTC"},
        ParseCase{"1/2/2006", "3/4/2024", "2024-03-04 00:00:00.000000000 0 UTC"},
        ParseCase{"1/2/2006", "03/04/2024", "2024-03-04 00:00:00.000000000 0 UTC"},
        ParseCase{"01/02/2006", "3/4/2024", R"(cannot parse "3/4/2024" as "01")", true},
        ParseCase{"Jan _2, 2006", "Mar  4, 2024", "2024-03-04 00:00:00.000000000 0 UTC"},
        ParseCase{"Jan _2, 2006", "Mar 4, 2024", "2024-03-04 00:00:00.000000000 0 UTC"},
        ParseCase{"Jan _2, 2006", "Mar 14, 2024", "2024-03-14 00:00:00.000000000 0 UTC"},
        ParseCase{"January 2, 2006", "sEPTEMBER 5, 2024", "2024-09-05 00:00:00.000000000 0 UTC"},
        ParseCase{"Jan 2006", "Sept 2024", R"(cannot parse "t 2024" as " ")", true},
        ParseCase{"Mon Jan 2 2006", "fri Mar 14 2024", "2024-03-14 00:00:00.000000000 0 UTC"},
        ParseCase{"Mon Jan 2 2006", "Fry Mar 14 2024", R"(cannot parse "Fry Mar 14 2024" as "Mon")", true},
        ParseCase{"Monday", "Funday", R"(cannot parse "Funday" as "Monday")", true},
        ParseCase{"Janet 2006", "Janet 2024", "2024-01-01 00:00:00.000000000 0 UTC"},
        ParseCase{"_2006", "_2024", "2024-01-01 00:00:00.000000000 0 UTC"},
        ParseCase{"02.01.06", "31.12.68", "2068-12-31 00:00:00.000000000 0 UTC"},
        ParseCase{"02.01.06", "01.01.69", "1969-01-01 00:00:00.000000000 0 UTC"},
        ParseCase{"06", "7", R"(cannot parse "7" as "06")", true},
        ParseCase{"2006", "999", R"(cannot parse "999" as "2006")", true},
        ParseCase{"2006-002", "2024-060", "2024-02-29 00:00:00.000000000 0 UTC"},
        ParseCase{"2006-002", "2023-060", "2023-03-01 00:00:00.000000000 0 UTC"},
        ParseCase{"2006-002", "2023-60", R"(cannot parse "60" as "002")", true},
        ParseCase{"2006-__2", "2023- 60", "2023-03-01 00:00:00.000000000 0 UTC"},
        ParseCase{"2006-__2", "2023-  5", "2023-01-05 00:00:00.000000000 0 UTC"},
        ParseCase{"2006-002", "2023-366", "day-of-year out of range", true},
        ParseCase{"2006-01-02-002", "2023-01-03-002", "day-of-year does not match day", true},
        // ranges
        ParseCase{"2006-01-02", "2023-02-29", "day out of range", true},
        ParseCase{"2006-01-02", "2024-02-29", "2024-02-29 00:00:00.000000000 0 UTC"},
        ParseCase{"2006-01-02", "1900-02-29", "day out of range", true},
        ParseCase{"2006-01-02", "2000-02-29", "2000-02-29 00:00:00.000000000 0 UTC"},
        ParseCase{"2006-01-02", "2024-02-30", "day out of range", true},
        ParseCase{"2006-01-02", "2024-04-31", "day out of range", true},
        ParseCase{"2006-01-02", "2024-01-00", "day out of range", true},
        ParseCase{"2006-01-02", "2024-13-01", "month out of range", true},
        ParseCase{"2006-01-02", "2024-00-01", "month out of range", true},
        ParseCase{"15:04", "24:00", "hour out of range", true},
        ParseCase{"15:04", "23:60", "minute out of range", true},
        ParseCase{"15:04:05", "23:59:60", "second out of range", true},
        ParseCase{"3:04", "13:00", "hour out of range", true},
        // time of day
        ParseCase{"15:04", "7:30", "0000-01-01 07:30:00.000000000 0 UTC"},
        ParseCase{"03:04", "7:30", R"(cannot parse "7:30" as "03")", true},
        ParseCase{"3:04 PM", "1:05 PM", "0000-01-01 13:05:00.000000000 0 UTC"},
        ParseCase{"3:04 PM", "12:30 AM", "0000-01-01 00:30:00.000000000 0 UTC"},
        ParseCase{"3:04 PM", "12:30 PM", "0000-01-01 12:30:00.000000000 0 UTC"},
        ParseCase{"3:04pm", "1:05pm", "0000-01-01 13:05:00.000000000 0 UTC"},
        ParseCase{"3:04PM", "1:05pm", R"(cannot parse "pm" as "PM")", true},
        ParseCase{"4:5", "7:8", "0000-01-01 00:07:08.000000000 0 UTC"},
        ParseCase{"04:05", "7:8", R"(cannot parse "7:8" as "04")", true},
        // fractions
        ParseCase{"15:04:05", "10:11:12.345", "0000-01-01 10:11:12.345000000 0 UTC"},
        ParseCase{"15:04:05", "10:11:12,5", "0000-01-01 10:11:12.500000000 0 UTC"},
        ParseCase{"15:04:05", "10:11:12.", R"(extra text: ".")", true},
        ParseCase{"15:04:05.000", "10:11:12.345", "0000-01-01 10:11:12.345000000 0 UTC"},
        ParseCase{"15:04:05,000", "10:11:12.345", "0000-01-01 10:11:12.345000000 0 UTC"},
        ParseCase{"15:04:05.000", "10:11:12.34", R"(cannot parse ".34" as ".000")", true},
        ParseCase{"15:04:05.000", "10:11:12.3456", R"(extra text: "6")", true},
        ParseCase{"15:04:05.999", "10:11:12", "0000-01-01 10:11:12.000000000 0 UTC"},
        ParseCase{"15:04:05.999", "10:11:12.1234567891", "0000-01-01 10:11:12.123456789 0 UTC"},
        ParseCase{"15:04:05.000000000000", "10:11:12.123456789999",
                  "0000-01-01 10:11:12.123456789 0 UTC"},
        // whole value
        ParseCase{"2006-01-02", "2024-03-14x", R"(extra text: "x")", true},
        ParseCase{"2006-01-02 ", "2024-03-14", R"(cannot parse "" as " ")", true},
        ParseCase{"2006-01-02", "", R"(cannot parse "" as "2006")", true},
        ParseCase{"2006 01", "2024  03", R"(cannot parse " 03" as "01")", true},
        ParseCase{"literal", "literal", "0000-01-01 00:00:00.000000000 0 UTC"},
        ParseCase{"", "", "0000-01-01 00:00:00.000000000 0 UTC"},
        ParseCase{"", "x", R"(extra text: "x")", true},
        // zones
        ParseCase{"2006-01-02T15:04:05Z07:00", "2024-03-14T10:00:00Z",
                  "2024-03-14 10:00:00.000000000 0 UTC"},
        ParseCase{"2006-01-02T15:04:05Z07:00", "2024-03-14T10:00:00+02:00",
                  "2024-03-14 10:00:00.000000000 7200 -"},
        ParseCase{"15:04 -0700", "10:00 -0530", "0000-01-01 10:00:00.000000000 -19800 -"},
        ParseCase{"15:04 -07", "10:00 +05", "0000-01-01 10:00:00.000000000 18000 -"},
        ParseCase{"15:04 -070000", "10:00 +053015", "0000-01-01 10:00:00.000000000 19815 -"},
        ParseCase{"15:04 -07:00:00", "10:00 -05:30:15", "0000-01-01 10:00:00.000000000 -19815 -"},
        ParseCase{"15:04 Z0700", "10:00 Z", "0000-01-01 10:00:00.000000000 0 UTC"},
        ParseCase{"15:04 Z07", "10:00 -03", "0000-01-01 10:00:00.000000000 -10800 -"},
        ParseCase{"15:04 -0700", "10:00 Z", R"(cannot parse "Z" as "-0700")", true},
        ParseCase{"15:04 -07:00", "10:00 +0530", R"(cannot parse "+0530" as "-07:00")", true},
        ParseCase{"15:04 -0700", "10:00 *0530", R"(cannot parse "*0530" as "-0700")", true},
        ParseCase{"15:04 -0700", "10:00 +2500", "time zone offset hour out of range", true},
        ParseCase{"15:04 MST", "10:00 UTC", "0000-01-01 10:00:00.000000000 0 UTC"},
        ParseCase{"15:04 MST", "10:00 EST", "0000-01-01 10:00:00.000000000 0 EST"},
        ParseCase{"15:04 MST", "10:00 ACWST", "0000-01-01 10:00:00.000000000 0 ACWST"},
        ParseCase{"15:04 MST", "10:00 GMT+3", "0000-01-01 10:00:00.000000000 0 GMT+3"},
        ParseCase{"15:04 MST", "10:00 Est", R"(cannot parse "Est" as "MST")", true},
        ParseCase{"15:04 MST", "10:00 ESTX", R"(cannot parse "ESTX" as "MST")", true},
        ParseCase{"15:04 MST -0700", "10:00 CET +0100", "0000-01-01 10:00:00.000000000 3600 CET"}));

// A zone abbreviation alone does not give an offset, so Parse takes it from the process's local
// zone when that zone uses the name. The test sets New York: EST is -5*3600 = -18000 and EDT is
// -4*3600 = -14400.
TEST(DateLayoutTest, LocalZoneAbbreviationTakesTheLocalOffset) {
  const char* old = getenv("TZ");
  // The value is copied because setenv may invalidate the pointer getenv returned. An empty
  // optional records that TZ was not set, which is different from being set to an empty string.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TZ", "America/New_York", 1);
  // The C library keeps its own idea of the local zone; tzset makes it read the changed TZ.
  tzset();
  const DateLayout layout("2006-01-02 15:04 MST");
  EXPECT_EQ(dump(*layout.Parse("2024-01-15 10:00 EST")), "2024-01-15 10:00:00.000000000 -18000 EST");
  EXPECT_EQ(dump(*layout.Parse("2024-07-15 10:00 EDT")), "2024-07-15 10:00:00.000000000 -14400 EDT");
  // A summer-time name on a winter date keeps its own offset.
  EXPECT_EQ(dump(*layout.Parse("2024-01-15 10:00 EDT")), "2024-01-15 10:00:00.000000000 -14400 EDT");
  // New York time has no PST, so the name is kept and the offset stays 0.
  EXPECT_EQ(dump(*layout.Parse("2024-01-15 10:00 PST")), "2024-01-15 10:00:00.000000000 0 PST");
  // Formatting writes the stored name back, not the offset that was looked up for it.
  EXPECT_EQ(layout.Format(*layout.Parse("2024-01-15 10:00 EST")), "2024-01-15 10:00 EST");
  // The environment belongs to the whole process, so the old zone has to come back for the tests
  // that follow. ReformatKeepsTheWallClockAndZone, for one, expects EST to read with offset 0, as
  // PST does here.
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // Restoring the variable is not enough; the library must read it again here too.
  tzset();
}

// A layout and the text it should produce. The moment is not part of the row, since each table is
// run against a single moment.
struct FormatCase {
  std::string layout;
  std::string want;
};

// The month, day, minute and second have one digit, so padded and unpadded elements give different
// text, and hour 13 tells the 24-hour clock (13) from the 12-hour one (01 PM).
TEST(DateLayoutTest, FormatsEveryElement) {
  Moment m;
  m.year = 2024;
  m.month = 3;
  m.day = 4;
  m.hour = 13;
  m.minute = 5;
  m.second = 7;
  // This is 0.12 s: ".000" writes .120, ".999" drops the trailing zero to give .12, and ".0" cuts
  // it to .1.
  m.nanosecond = 120000000;
  // That is -19800 seconds. The half hour shows that "-07" writes the hours alone (-05), while
  // "-0700" gives -0530.
  m.offset = -(5 * 3600 + 30 * 60);
  m.zone = "XST";
  // The bars are literal text that lets one row check several elements. March 4 of a leap year is
  // day 31 + 29 + 4 = 64, written 064 or blank-padded. "Janet" is not read as a month followed by
  // "et", and in "_2006" the underscore is literal before a year, not the start of a blank-padded
  // day.
  const FormatCase cases[] = {
      {"Monday, January 2, 2006", "Monday, March 4, 2024"},
      {"Mon Jan _2 03:04:05 PM", "Mon Mar  4 01:05:07 PM"},
      {"3:4:5 pm", "1:5:7 pm"},
      {"15h", "13h"},
      {"06/1/2", "24/3/4"},
      {"01/02/2006", "03/04/2024"},
      {"002|__2", "064| 64"},
      {".000|.999|,999999|.0", ".120|.12|,12|.1"},
      {"05.000000000000", "07.120000000000"},
      {"MST", "XST"},
      {"-0700|-07:00|-07|-070000|-07:00:00", "-0530|-05:30|-05|-053000|-05:30:00"},
      {"Z0700|Z07:00|Z07|Z070000|Z07:00:00", "-0530|-05:30|-05|-053000|-05:30:00"},
      {"Janet _2006", "Janet _2024"},
      {"no elements here", "no elements here"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(DateLayout(c.layout).Format(m), c.want) << c.layout;

  Moment utc;  // all defaults: January 1 of year 0, midnight, UTC
  // At offset 0 the Z forms write "Z" while "-07:00" still writes +00:00. With no nanoseconds
  // ".999" vanishes together with its point, but ".000" keeps its three zeros. Midnight on the
  // 12-hour clock is 12 AM.
  const FormatCase utc_cases[] = {
      {"2006-01-02 15:04:05.999 Z07:00 -07:00 MST", "0000-01-01 00:00:00 Z +00:00 UTC"},
      {"3 PM .999|.000", "12 AM |.000"},
      {"Mon 002 __2", "Sat 001   1"},
  };
  for (const FormatCase& c : utc_cases) EXPECT_EQ(DateLayout(c.layout).Format(utc), c.want) << c.layout;

  // The default zone name is UTC, so it has to be cleared to show the fallback: without a name,
  // "MST" writes the numeric offset, and 3600 becomes +0100.
  Moment offset_only = utc;
  offset_only.zone = "";
  offset_only.offset = 3600;
  EXPECT_EQ(DateLayout("MST").Format(offset_only), "+0100");
}

// Parsing with one layout and formatting with another must not shift the time to another zone.
TEST(DateLayoutTest, ReformatKeepsTheWallClockAndZone) {
  // Output may ask for elements the input lacked: an unread year comes out as 0000, and the
  // weekday Thu is worked out from 2024-02-29. An offset without a name fills "MST" as +0530,
  // while the name EST, unknown locally, goes with +0000. 12:15am becomes 00:15.
  struct {
    std::string in_layout, out_layout, value, want;
  } cases[] = {
      {"01/02/2006", "2006-01-02", "03/14/2024", "2024-03-14"},
      {"01/02/2006", "Jan _2, 2006", "03/14/2024", "Mar 14, 2024"},
      {"15:04", "2006", "10:30", "0000"},
      {"2006-01-02 15:04 -0700", "15:04 MST -07:00", "2024-03-14 10:00 +0530", "10:00 +0530 +05:30"},
      {"2006-01-02 15:04 MST", "15:04 -0700 MST", "2024-03-14 10:00 EST", "10:00 +0000 EST"},
      {"2006-01-02T15:04:05.999999999Z07:00", "Mon Jan 2 15:04:05.000 2006 Z07",
       "2024-02-29T23:59:59.5-01:00", "Thu Feb 29 23:59:59.500 2024 -01"},
      {"2 January 2006 3:04pm", "2006-01-02T15:04", "9 June 2024 12:15am", "2024-06-09T00:15"},
  };
  for (const auto& c : cases) {
    auto m = DateLayout(c.in_layout).Parse(c.value);
    // A row that fails to parse ends the whole test, so the rows after it are not run.
    ASSERT_OK(m);
    EXPECT_EQ(DateLayout(c.out_layout).Format(*m), c.want) << c.in_layout << " " << c.value;
  }
}

}  // namespace
}  // namespace corvane::transform

namespace corvane::transform {
namespace {

// SpreadsheetCode gives a number-format code only when the spreadsheet would show the same text as
// the layout; otherwise it gives nothing.
TEST(DateLayoutSpreadsheetCodeTest, WritesEachElementAsTheCodeThatShowsIt) {
  struct Case {
    const char* layout;
    const char* code;  // nullptr: none
  };
  // The doubled backslashes are C++ escapes, so the first code is yyyy\-mm\-dd. Each ASCII literal
  // gets its own backslash, and other literal text such as 年 goes in quotes. Month and minute both
  // become "mm" and are told apart by their place in the code.
  const Case cases[] = {
      {"2006-01-02", "yyyy\\-mm\\-dd"},
      {"02/01/2006 15:04:05", "dd\\/mm\\/yyyy\\ hh\\:mm\\:ss"},
      {"2006-01-02T15:04:05.000", "yyyy\\-mm\\-dd\\Thh\\:mm\\:ss.000"},
      {"Jan 2, 06", "mmm\\ d\\,\\ yy"},
      {"Monday, January 2 2006", "dddd\\,\\ mmmm\\ d\\ yyyy"},
      {"1/2/2006 3:04 PM", "m\\/d\\/yyyy\\ h\\:mm\\ AM/PM"},
      {"2006年01月02日", "yyyy\"年\"mm\"月\"dd\"日\""},
      {"15:04", nullptr},                       // no date
      {"2006-01-02 15:04 MST", nullptr},        // a zone
      {"Jan _2", nullptr},                      // a blank-padded day
      {"2006-01-02 3:04", nullptr},             // 12-hour clock without PM
      {"2006-01-02 15:04:05.999", nullptr},     // a trimmed fraction
      {"2006-01-02 03:04 pm", nullptr},         // a lower-case pm
  };
  for (const Case& c : cases) {
    std::optional<std::string> code = DateLayout(c.layout).SpreadsheetCode();
    if (c.code == nullptr) {
      // value_or prints the unwanted code, so a failure shows what was produced for a layout that
      // has no equivalent.
      EXPECT_FALSE(code.has_value()) << c.layout << " gave " << code.value_or("");
    } else {
      // The placeholder turns a missing code into an ordinary mismatch rather than a read of an
      // empty optional.
      EXPECT_EQ(code.value_or("(none)"), c.code) << c.layout;
    }
  }
}

}  // namespace
}  // namespace corvane::transform
