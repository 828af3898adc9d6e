// The General number format and the decimal rounding every number format shares. Spreadsheets
// keep 15 significant digits of a double and round that decimal text half up, so both work on
// the 15-digit scientific form of the value rather than on its exact binary value.
// Tested by tests/format/xlsx/number_format_test.cc.
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "format/xlsx/number_format.h"

namespace corvane::format::xlsx {

namespace {

// value = 0.d1d2d3... * 10^point: `digits` holds 15 significant digits, `point` the position
// of the decimal point counted from the left of `digits`.
struct Significant {
  std::string digits;
  int point = 0;
};

Significant significant(double value) {
  std::string s = fmt::format("{:.14e}", value);  // d.dddddddddddddde[+-]xx
  Significant out;
  std::size_t e = s.find('e');
  out.digits.reserve(15);
  out.digits += s[0];
  out.digits.append(s, 2, e - 2);
  out.point = std::atoi(s.c_str() + e + 1) + 1;
  return out;
}

// Rounds `digits` half up to its first `keep` digits; a carry out of the first digit prepends
// a '1' and moves the point one place right.
void roundDigits(Significant& sig, int keep) {
  if (keep >= static_cast<int>(sig.digits.size())) return;
  if (keep < 0) {
    sig.digits.clear();
    return;
  }
  bool up = sig.digits[keep] >= '5';
  sig.digits.resize(keep);
  if (!up) return;
  int i = keep - 1;
  for (; i >= 0; --i) {
    if (sig.digits[i] == '9') {
      sig.digits[i] = '0';
    } else {
      ++sig.digits[i];
      break;
    }
  }
  if (i < 0) {
    sig.digits.insert(sig.digits.begin(), '1');
    ++sig.point;
  }
}

bool digit(char c) { return c >= '0' && c <= '9'; }

void stripTrailingZeros(std::string& s) {
  while (!s.empty() && s.back() == '0') s.pop_back();
}

}  // namespace

RoundedDigits RoundDecimal(double value, int decimals) {
  RoundedDigits out;
  if (!(value > 0) || !std::isfinite(value)) {
    out.fraction.assign(decimals, '0');
    return out;
  }
  Significant sig = significant(value);
  roundDigits(sig, sig.point + decimals);
  int n = static_cast<int>(sig.digits.size());
  for (int i = 0; i < sig.point; ++i) out.integer += i < n ? sig.digits[i] : '0';
  std::size_t first = out.integer.find_first_not_of('0');
  out.integer.erase(0, first == std::string::npos ? out.integer.size() : first);
  out.fraction.reserve(decimals);
  for (int j = 0; j < decimals; ++j) {
    int i = sig.point + j;
    out.fraction += (i >= 0 && i < n) ? sig.digits[i] : '0';
  }
  return out;
}

std::string FormatGeneral(double value) {
  if (std::isnan(value)) return "#NUM!";
  if (std::isinf(value)) return value > 0 ? "#NUM!" : "-#NUM!";
  if (value == 0) return "0";
  std::string out;
  if (value < 0) out += '-';
  Significant sig = significant(std::fabs(value));
  stripTrailingZeros(sig.digits);
  int exponent = sig.point - 1;
  if (exponent >= 15 || exponent < -9) {
    out += sig.digits[0];
    if (sig.digits.size() > 1) {
      out += '.';
      out.append(sig.digits, 1);
    }
    out += exponent < 0 ? "E-" : "E+";
    int mag = std::abs(exponent);
    if (mag < 10) out += '0';
    out += std::to_string(mag);
    return out;
  }
  int n = static_cast<int>(sig.digits.size());
  if (sig.point <= 0) {
    out += "0.";
    out.append(-sig.point, '0');
    out += sig.digits;
    return out;
  }
  for (int i = 0; i < sig.point; ++i) out += i < n ? sig.digits[i] : '0';
  if (n > sig.point) {
    out += '.';
    out.append(sig.digits, sig.point);
  }
  return out;
}

bool GeneralShowsAsStored(std::string_view v) {
  std::size_t i = 0, n = v.size();
  bool negative = i < n && v[i] == '-';
  if (negative) ++i;
  std::size_t int_start = i;
  while (i < n && digit(v[i])) ++i;
  std::size_t int_len = i - int_start;
  if (int_len == 0 || int_len > 15 || (int_len > 1 && v[int_start] == '0')) return false;
  bool zero_int = v[int_start] == '0';
  if (i == n) return !(negative && zero_int);
  if (v[i] != '.') return false;
  std::size_t frac_start = ++i;
  while (i < n && digit(v[i])) ++i;
  std::size_t frac_len = i - frac_start;
  if (i != n || frac_len == 0 || v[n - 1] == '0') return false;
  if (!zero_int) return int_len + frac_len <= 15;
  std::size_t zeros = 0;
  while (v[frac_start + zeros] == '0') ++zeros;
  return zeros <= 8 && frac_len - zeros <= 15;
}

}  // namespace corvane::format::xlsx
