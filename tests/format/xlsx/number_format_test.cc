// Display texts of numbers under number-format codes, as spreadsheet programs show them.
#include "format/xlsx/number_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace corvane::format::xlsx {
namespace {

// Pins down the text shown for a number under a format code by running tables of inputs and
// expected strings through the formatter. General formatting and its stored-text shortcut are
// tested first, the shortcut also against random texts. The remaining tables parse a code, format
// a value and compare, mostly through one shared helper that also selects the date system. Checks
// inside the tables are non-fatal, so one run reports each wrong row.
struct GeneralCase {
  double value;
  const char* want;
};

TEST(FormatGeneralTest, ShowsFifteenSignificantDigitsWithoutTrailingZeros) {
  // The rows sit on the edges of fifteen digits: 1234567890123456 has sixteen, so it turns to
  // exponent form, and 999999999999999.9 rounds up to 1E+15. Small values stay plain at
  // 0.000000001 but 1.5e-10 does not. The sum 0.1 + 0.2 - 0.3 leaves a real binary remainder,
  // which has to be shown rather than hidden as 0.
  const GeneralCase cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-42, "-42"},
      {7.1, "7.1"},
      {0.30000000000000004, "0.3"},
      {0.1 + 0.2 - 0.3, "5.55111512312578E-17"},
      {1234567.891, "1234567.891"},
      {123456789012345, "123456789012345"},
      {1234567890123456, "1.23456789012346E+15"},
      {1e15, "1E+15"},
      {1e20, "1E+20"},
      {0.001, "0.001"},
      {0.000000001, "0.000000001"},
      {1.5e-10, "1.5E-10"},
      {12345678901234.5, "12345678901234.5"},
      {999999999999999.9, "1E+15"},
      {2.5, "2.5"},
      {-0.000123, "-0.000123"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatGeneral(c.value), c.want) << c.value;
  }
}

// The table fixes answers in both directions, while the random part tests one: accepted text must
// survive a round trip through double. A wrongly refused text shows up only in the table.
TEST(FormatGeneralTest, StoredTextShortcutAgreesWithFormatting) {
  struct Case {
    const char* text;
    bool as_stored;
  };
  const Case cases[] = {
      {"42", true},         {"-5.4", true},         {"0", true},
      {"0.001", true},      {"0.000000001", true},  {"0.0000000001", false},
      {"123456789012345", true}, {"1234567890123456", false}, {"1.50", false},
      {"007", false},       {"-0", false},          {"0.30000000000000004", false},
      {"1e3", false},       {"1.", false},          {".5", false},
      {"", false},          {"12.3456789012345", true}, {"12.34567890123456", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GeneralShowsAsStored(c.text), c.as_stored) << c.text;
  }
  // Whatever the shortcut accepts, formatting the number gives back the same text.
  std::mt19937 gen(20240115);
  // Leading zeros are possible, so this also yields texts such as "007" that the shortcut has to
  // refuse.
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + gen() % 10);
    return s;
  };
  int accepted = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string text = gen() % 4 == 0 ? "-" : "";
    // Up to sixteen digits, one more than General shows, so both sides of that limit are drawn.
    text += gen() % 3 == 0 ? "0" : digits(1 + static_cast<int>(gen() % 16));
    // Up to nine zeros before the fraction digits carry values past the point where General
    // switches to an exponent.
    if (gen() % 3 != 0) text += "." + std::string(gen() % 10, '0') + digits(1 + gen() % 16);
    if (!GeneralShowsAsStored(text)) continue;
    ++accepted;
    // Fatal, unlike the table checks, so a broken shortcut stops at its first bad text instead of
    // flooding the log.
    ASSERT_EQ(FormatGeneral(std::strtod(text.c_str(), nullptr)), text);
  }
  // Without this, a shortcut that refused everything would pass the loop with nothing compared.
  EXPECT_GT(accepted, 10000);
}

struct FormatCase {
  const char* code;
  double value;
  const char* want;
};

// Takes the half-open range [begin, end). The message carries code and value because failures from
// different tables all point at the same line here.
void expectFormats(const FormatCase* begin, const FormatCase* end, bool date1904 = false) {
  for (const FormatCase* c = begin; c != end; ++c) {
    EXPECT_EQ(NumberFormat::Parse(c->code).Format(c->value, date1904), c->want)
        << "code " << c->code << " value " << c->value;
  }
}

TEST(NumberFormatTest, DigitPlaceholdersGroupingPercentAndRounding) {
  // 1.005 is stored slightly below its decimal value, yet "0.00" must give 1.01, so rounding the
  // exact binary value would fail. A trailing comma divides by a thousand: 1234567 under "#,##0,"
  // becomes 1234.567, then 1,235. A missing digit is dropped for #, a space for ? and a zero for
  // 0.
  const FormatCase cases[] = {
      {"General", 7.1, "7.1"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0", 0.4, "0"},
      {"0.00", 7.1, "7.10"},
      {"0.00", 0.125, "0.13"},
      {"0.00", 1.005, "1.01"},
      {"0.00", -3.14159, "-3.14"},
      {"0.000", 12, "12.000"},
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0", 123, "123"},
      {"#,##0", 0, "0"},
      {"#,##0.00", 1234.5, "1,234.50"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"0,000", 5, "0,005"},
      {"#", 0, ""},
      {"#.##", 3.1, "3.1"},
      {"#.##", 3, "3."},
      {"0.0#", 2.5, "2.5"},
      {"0.0#", 2.567, "2.57"},
      {"0.??", 2.5, "2.5 "},
      {".00", 0.5, ".50"},
      {".00", 12.5, "12.50"},
      {"00000", 123, "00123"},
      {"0%", 0.256, "26%"},
      {"0.00%", 0.07, "7.00%"},
      {"0.0%", 1.5, "150.0%"},
      {"#,##0,", 1234567, "1,235"},
      {"0.0,,", 12345678, "12.3"},
      {"\"$\"#,##0.00", 1234.5, "$1,234.50"},
      {"[$€-407]#,##0.00", 12.5, "€12.50"},
      {"[$-409]0.0", 12.25, "12.3"},
      {"0.00 \"mg/dL\"", 5.5, "5.50 mg/dL"},
      {"0.0\\ \\k\\g", 70, "70.0 kg"},
      {"[Red]0.00", 1.5, "1.50"},
      {"000-00-0000", 123456789, "123-45-6789"},
      {"0_);(0)", 5, "5 "},
  };
  expectFormats(std::begin(cases), std::end(cases));
}

TEST(NumberFormatTest, SectionsAndConditions) {
  const FormatCase cases[] = {
      {"0.00;(0.00)", -2.5, "(2.50)"},
      {"0.00;(0.00)", 2.5, "2.50"},
      {"0;-0;\"zero\"", 0, "zero"},
      {"0;-0;\"zero\"", -3, "-3"},
      {"0;;", -3, ""},
      {"#,##0_);[Red](#,##0)", -1234, "(1,234)"},
      {"[>=100]\"high\";[<0]\"neg\";0.0", 150, "high"},
      {"[>=100]\"high\";[<0]\"neg\";0.0", -5, "neg"},
      {"[>=100]\"high\";[<0]\"neg\";0.0", 5, "5.0"},
      {"0;-0;0;@", 5, "5"},
      {"@", 12.5, "12.5"},
      {"\"n/a\"", 12.5, "n/a"},
      {"General;-General", -4.5, "-4.5"},
      {"\"<\"General", 0.5, "<0.5"},
      {"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)", 1234.5, " 1,234.50 "},
      {"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)", 0, " -   "},
  };
  expectFormats(std::begin(cases), std::end(cases));
}

TEST(NumberFormatTest, ScientificAndFractions) {
  const FormatCase cases[] = {
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E+00", 0.000123, "1.23E-04"},
      {"0.00E+00", 0, "0.00E+00"},
      {"0.00E+00", 9.999, "1.00E+01"},
      {"0.00E-00", 12345, "1.23E04"},
      {"##0.0E+0", 12345, "12.3E+3"},
      {"##0.0E+0", 1234567, "1.2E+6"},
      {"# ?/?", 1.5, "1 1/2"},
      {"# ?/?", 0.333, " 1/3"},
      {"# ?\?/?\?", 3.14159, "3 14/99"},
      {"# ?/?", 5, "5    "},
      {"?/8", 0.25, "2/8"},
      {"# ?/4", 2.5, "2 2/4"},
  };
  expectFormats(std::begin(cases), std::end(cases));
}

// Serial 60 shows 1900-02-29, a day the real calendar lacks, so serial 1 comes out as Sunday.
// Serials below 0 or above 2958465 fall back to the plain number. Times round to the shown second
// before minutes are cut: 0.4 seconds before 10:30 shows 10:30, 20 seconds before shows 10:29.
TEST(NumberFormatTest, DatesAndTimesIn1900System) {
  // 45306 is 2024-01-15 (a Monday); .75 is 18:00.
  const FormatCase cases[] = {
      {"yyyy-mm-dd", 45306, "2024-01-15"},
      {"yyyy-mm-dd h:mm", 45306.75, "2024-01-15 18:00"},
      {"yyyy-mm-dd hh:mm:ss", 45306.5 + 1.0 / 86400 * 61, "2024-01-15 12:01:01"},
      {"m/d/yy", 45306, "1/15/24"},
      {"mm/dd/yyyy", 45306, "01/15/2024"},
      {"d-mmm-yy", 45306, "15-Jan-24"},
      {"dddd, mmmm d, yyyy", 45306, "Monday, January 15, 2024"},
      {"ddd d mmm", 45306, "Mon 15 Jan"},
      {"mmmmm", 45306, "J"},
      {"h:mm AM/PM", 45306.75, "6:00 PM"},
      {"h:mm am/pm", 0.25, "6:00 am"},
      {"hh:mm A/P", 0.5, "12:00 P"},
      {"h:mm", 0.4375 - 0.4 / 86400, "10:30"},
      {"h:mm", 0.4375 - 20.0 / 86400, "10:29"},
      {"h:mm:ss", 0.999999, "0:00:00"},
      {"mm:ss.0", 1.0 / 86400 * 75.26, "01:15.3"},
      {"[h]:mm:ss", 1.5, "36:00:00"},
      {"[mm]:ss", 0.1, "144:00"},
      {"yyyy\\-mm\\-dd", 45306, "2024-01-15"},
      {"dd.mm.yyyy", 45306, "15.01.2024"},
      {"[$-409]m/d/yy h:mm AM/PM;@", 45306.75, "1/15/24 6:00 PM"},
      {"m/d/yy", 1, "1/1/00"},
      {"yyyy-mm-dd", 59, "1900-02-28"},
      {"yyyy-mm-dd", 60, "1900-02-29"},
      {"yyyy-mm-dd", 61, "1900-03-01"},
      {"yyyy-mm-dd", 0, "1900-01-00"},
      {"dddd", 1, "Sunday"},
      {"yyyy-mm-dd", 2958465, "9999-12-31"},
      {"yyyy-mm-dd", 2958466, "2958466"},
      {"yyyy-mm-dd", -1, "-1"},
  };
  expectFormats(std::begin(cases), std::end(cases));
}

TEST(NumberFormatTest, DatesIn1904System) {
  // Serial 0 is a real day here, and the same date lies 1462 lower than in the 1900 system: 45306
  // - 1462 = 43844.
  const FormatCase cases[] = {
      {"yyyy-mm-dd", 0, "1904-01-01"},
      {"yyyy-mm-dd", 43844, "2024-01-15"},
      {"dddd", 0, "Friday"},
  };
  expectFormats(std::begin(cases), std::end(cases), true);
}

TEST(NumberFormatTest, BuiltinCodes) {
  struct BuiltinCase {
    int id;
    double value;
    const char* want;
  };
  // Id 45 shows minutes and seconds, so 0.01 of a day, 864 seconds, is 14:24. Id 46 counts hours
  // past a day: 2.25 days is 54:00:00.
  const BuiltinCase cases[] = {
      {0, 0.30000000000000004, "0.3"},
      {1, 2.6, "3"},
      {2, 7.1, "7.10"},
      {3, 1234, "1,234"},
      {4, 1234.5, "1,234.50"},
      {9, 0.5, "50%"},
      {10, 0.1234, "12.34%"},
      {11, 1234, "1.23E+03"},
      {14, 45306, "1/15/2024"},
      {14, 9788, "10/18/1926"},  // a birth date, not one in 2026
      {15, 45306, "15-Jan-24"},
      {16, 45306, "15-Jan"},
      {17, 45306, "Jan-24"},
      {18, 45306.75, "6:00 PM"},
      {20, 45306.75, "18:00"},
      {21, 45306.75, "18:00:00"},
      {22, 45306.75, "1/15/2024 18:00"},
      {45, 0.01, "14:24"},
      {46, 2.25, "54:00:00"},
      {49, 3.5, "3.5"},
      {30, 3.5, "3.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberFormat::Parse(BuiltinFormatCode(c.id)).Format(c.value, false), c.want)
        << "id " << c.id;
  }
}

TEST(NumberFormatTest, IsDate) {
  EXPECT_TRUE(NumberFormat::Parse("yyyy-mm-dd").IsDate());
  EXPECT_TRUE(NumberFormat::Parse("[h]:mm").IsDate());
  EXPECT_FALSE(NumberFormat::Parse("0.00").IsDate());
  // The d and y inside quotes are literal text and must not count as date fields.
  EXPECT_FALSE(NumberFormat::Parse("\"day\"0").IsDate());
  EXPECT_FALSE(NumberFormat::General().IsDate());
}

}  // namespace
}  // namespace corvane::format::xlsx
