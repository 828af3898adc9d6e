// Display text of numeric cells: a spreadsheet stores a number and a number-format code such as
// "0.00", "#,##0", "0%" or "yyyy-mm-dd h:mm", and shows the number through that code. This is
// our own engine for the codes that workbooks carry: General, digit placeholders with grouping,
// scaling, percent, scientific and fraction forms, literal text, up to four sections with
// conditions, and dates and times in the 1900 and 1904 date systems.
//
// A parsed NumberFormat is immutable and may be shared between threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::format::xlsx {

// The code of a built-in number format id (0 to 49); General for ids without a fixed code.
std::string_view BuiltinFormatCode(int id);

// A number as the General format shows it: at most 15 significant digits, trailing zeros
// dropped, scientific notation ("1.5E+20", "1E-10") only when the decimal exponent is 15 or
// more or below -9. 0.30000000000000004 shows as "0.3", -0 as "0".
std::string FormatGeneral(double value);

// Whether General shows the stored number text `v` unchanged: a plain decimal ("42", "-5.4",
// "0.001") of at most 15 significant digits, without leading or trailing zeros, not below
// 1E-9. Most numbers in real sheets are stored so, and this spares converting them twice.
bool GeneralShowsAsStored(std::string_view v);

// The serial number of a date and time in the 1900 date system: days since 1899-12-30, the
// time as the fraction of a day. nullopt before 1900-03-01, where that system counts a day
// that never was, and after 9999-12-31, which no spreadsheet shows.
std::optional<double> DateSerial(int year, int month, int day, int hour, int minute, int second,
                                 int nanosecond);

// The digits of `value` (>= 0) rounded half up to `decimals` places after first rounding to
// 15 significant digits, as spreadsheets round: 0.125 to two places is 0.13, 1.005 is 1.01.
// `integer` holds the digits before the point without leading zeros ("" for zero), `fraction`
// exactly `decimals` digits.
struct RoundedDigits {
  std::string integer;
  std::string fraction;
};
RoundedDigits RoundDecimal(double value, int decimals);

namespace detail {

enum class TokenKind {
  kLiteral,      // text shown as it is
  kDigit,        // digit placeholder: ch is '0', '#' or '?'
  kPoint,        // '.'
  kComma,        // ',' (grouping, scaling or literal, decided per section)
  kPercent,      // '%'
  kSlash,        // '/' (fraction bar in number sections, literal otherwise)
  kExponent,     // "E+" or "E-": ch is the sign, text the 'E' as written
  kGeneral,      // the keyword General
  kText,         // '@'
  kDatePart,     // ch is 'y', 'm', 'd', 'h', 's' (or 'M' for a minute), count its length
  kAmPm,         // "AM/PM" or "A/P": text as written
  kElapsed,      // [h], [mm], [ss]: ch is 'h', 'm' or 's', count the letters
  kSubSecond,    // ".0", ".00", ".000" after seconds: count digits
};

struct Token {
  TokenKind kind;
  char ch = 0;
  int count = 0;
  std::string text;
};

enum class SectionType { kNumber, kDate, kGeneral, kLiteral };

struct Section {
  std::vector<Token> tokens;
  SectionType type = SectionType::kLiteral;
  bool has_condition = false;
  std::string condition_op;  // "<", "<=", ">", ">=", "=", "<>"
  double condition_value = 0;
  // Number sections.
  int percent = 0;        // each '%' multiplies by 100
  int scale = 0;          // each scaling comma divides by 1000
  bool grouping = false;  // thousands separators
  bool fraction = false;
  bool exponent = false;
  // Date sections.
  bool twelve_hour = false;
  int subsecond_digits = 0;
};

std::string FormatNumberSection(const Section& section, double value);
std::string FormatDateSection(const Section& section, double value, bool date1904);

}  // namespace detail

class NumberFormat {
 public:
  // Parses a format code; codes it cannot make sense of show numbers as General.
  static NumberFormat Parse(std::string_view code);
  static NumberFormat General() { return NumberFormat(); }

  // The text a spreadsheet shows for `value` under this format. Dates out of the calendar's
  // range (negative, or after 9999-12-31) show as General.
  std::string Format(double value, bool date1904) const;

  // The text a spreadsheet shows for the text cell `text` under this format: the text section
  // (the fourth, or the one holding '@') with '@' standing for the text, as in "KABA:"@; the
  // text itself when the format has no text section.
  std::string FormatText(std::string_view text) const;

  // Whether the format shows dates or times.
  bool IsDate() const;

 private:
  std::vector<detail::Section> sections_;  // empty: General
};

}  // namespace corvane::format::xlsx
