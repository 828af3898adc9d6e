// Showing a number through one section of digit placeholders: '0' shows a digit or a zero,
// '#' a digit or nothing, '?' a digit or a blank. Integer digits fill the placeholders from the
// right, with any extra digits at the leftmost one; decimals fill from the left, rounded half
// up. Also the scientific ("0.00E+00") and fraction ("# ?/?") forms.
// Tested by tests/format/xlsx/number_format_test.cc.
#include <cmath>
#include <cstdint>
#include <string>

#include "format/xlsx/number_format.h"

namespace corvane::format::xlsx::detail {

namespace {

struct Placeholders {
  std::vector<char> integer;   // placeholders before the point (or the exponent)
  std::vector<char> decimals;  // placeholders after the point
  std::vector<char> exponent;  // placeholders after E+ / E-
};

Placeholders countPlaceholders(const Section& s) {
  Placeholders p;
  int region = 0;  // 0 integer, 1 decimals, 2 exponent
  for (const Token& t : s.tokens) {
    if (t.kind == TokenKind::kPoint) region = 1;
    if (t.kind == TokenKind::kExponent) region = 2;
    if (t.kind != TokenKind::kDigit) continue;
    (region == 0 ? p.integer : region == 1 ? p.decimals : p.exponent).push_back(t.ch);
  }
  return p;
}

void appendPad(std::string& out, char placeholder) {
  if (placeholder == '0') out += '0';
  if (placeholder == '?') out += ' ';
}

// Writes the integer digits into the placeholder at index k (0 is the leftmost) of `count`.
// `digits` has no leading zeros; grouping puts a comma after every third digit from the right.
void fillInteger(std::string& out, const std::string& digits, int k, int count, char placeholder,
                 bool grouping) {
  int len = static_cast<int>(digits.size());
  int pos = count - 1 - k;  // this placeholder's digit position, 0 = units
  auto emit = [&](char c, int at) {
    out += c;
    if (grouping && at > 0 && at % 3 == 0) out += ',';
  };
  if (k == 0 && len > pos) {
    for (int at = len - 1; at >= pos; --at) emit(digits[len - 1 - at], at);
    return;
  }
  if (pos < len) {
    emit(digits[len - 1 - pos], pos);
  } else if (placeholder == '0') {
    emit('0', pos);
  } else {
    appendPad(out, placeholder);
  }
}

// The decimals as shown: trailing zeros under '#' vanish and under '?' become blanks.
std::string decimalText(const std::string& digits, const std::vector<char>& placeholders) {
  std::string shown = digits;
  std::size_t n = placeholders.size();
  std::vector<bool> drop(n, false);
  for (std::size_t j = n; j-- > 0;) {
    if (shown[j] != '0' || placeholders[j] == '0') break;
    if (placeholders[j] == '#') drop[j] = true;
    if (placeholders[j] == '?') shown[j] = ' ';
  }
  std::string out;
  for (std::size_t j = 0; j < n; ++j) {
    if (!drop[j]) out += shown[j];
  }
  return out;
}

std::string formatFixed(const Section& s, double v, const Placeholders& p) {
  RoundedDigits rd = RoundDecimal(v, static_cast<int>(p.decimals.size()));
  std::string decimals = decimalText(rd.fraction, p.decimals);
  std::string out;
  int ni = static_cast<int>(p.integer.size());
  int k = 0;
  std::size_t d = 0;  // next decimal character
  bool in_decimals = false;
  for (const Token& t : s.tokens) {
    switch (t.kind) {
      case TokenKind::kDigit:
        if (!in_decimals) {
          fillInteger(out, rd.integer, k, ni, t.ch, s.grouping);
          ++k;
        } else {
          // decimalText dropped the trailing '#' positions; the rest is shown in order.
          if (d < decimals.size()) out += decimals[d];
          ++d;
        }
        break;
      case TokenKind::kPoint:
        if (ni == 0) out += rd.integer;
        out += '.';
        in_decimals = true;
        break;
      case TokenKind::kPercent: out += '%'; break;
      case TokenKind::kLiteral: out += t.text; break;
      case TokenKind::kGeneral:
      case TokenKind::kText: out += FormatGeneral(v); break;
      default: break;
    }
  }
  if (ni == 0 && !in_decimals) out = rd.integer + out;
  return out;
}

std::string formatScientific(const Section& s, double v, const Placeholders& p) {
  int ni = static_cast<int>(p.integer.size());
  int nd = static_cast<int>(p.decimals.size());
  bool engineering = false;
  for (char c : p.integer) engineering |= c != '0';
  engineering = engineering && ni > 1;
  int exponent = 0;
  RoundedDigits rd;
  if (v == 0) {
    rd = RoundDecimal(0, nd);
  } else {
    int e = static_cast<int>(std::floor(std::log10(v)));
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (engineering) {
        exponent = static_cast<int>(std::floor(static_cast<double>(e) / ni)) * ni;
      } else {
        exponent = e - ((ni > 0 ? ni : 1) - 1);
      }
      rd = RoundDecimal(v / std::pow(10.0, exponent), nd);
      int width = static_cast<int>(rd.integer.size());
      int allowed = engineering ? ni : (ni > 0 ? ni : 1);
      if (width > allowed) {
        ++e;  // rounding carried into a new digit (9.996 shown as 1.00E+01)
        continue;
      }
      if (width == 0 && v >= 1e-300) {
        --e;  // log10 came out one too high
        continue;
      }
      break;
    }
  }
  std::string decimals = decimalText(rd.fraction, p.decimals);
  std::string out;
  int k = 0;
  std::size_t d = 0;
  int region = 0;
  bool exponent_written = false;
  for (const Token& t : s.tokens) {
    switch (t.kind) {
      case TokenKind::kDigit:
        if (region == 0) {
          fillInteger(out, rd.integer, k, ni, t.ch, false);
          ++k;
        } else if (region == 1) {
          if (d < decimals.size()) out += decimals[d];
          ++d;
        } else if (!exponent_written) {
          int min_digits = 0;
          for (char c : p.exponent) min_digits += c == '0';
          std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
          if (static_cast<int>(digits.size()) < min_digits) {
            digits.insert(0, static_cast<std::size_t>(min_digits) - digits.size(), '0');
          }
          out += digits;
          exponent_written = true;
        }
        break;
      case TokenKind::kPoint:
        out += '.';
        region = 1;
        break;
      case TokenKind::kExponent:
        region = 2;
        out += t.text;
        if (exponent < 0) {
          out += '-';
        } else if (t.ch == '+') {
          out += '+';
        }
        break;
      case TokenKind::kPercent: out += '%'; break;
      case TokenKind::kLiteral: out += t.text; break;
      default: break;
    }
  }
  return out;
}

// Best approximation num/den of x (0 <= x < 1) with den <= max_den (continued fractions).
void approximate(double x, std::int64_t max_den, std::int64_t& num, std::int64_t& den) {
  std::int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double r = x;
  for (int iter = 0; iter < 64; ++iter) {
    double a_f = std::floor(r);
    if (a_f > 1e15) break;
    auto a = static_cast<std::int64_t>(a_f);
    std::int64_t q2 = q0 + a * q1;
    if (q2 > max_den) {
      // The best semiconvergent within the bound, if it beats the last convergent.
      std::int64_t t = (max_den - q0) / q1;
      std::int64_t pt = p0 + t * p1, qt = q0 + t * q1;
      if (qt > 0 && std::fabs(x - static_cast<double>(pt) / qt) <
                        std::fabs(x - static_cast<double>(p1) / q1)) {
        p1 = pt;
        q1 = qt;
      }
      break;
    }
    std::int64_t p2 = p0 + a * p1;
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    double frac = r - a_f;
    if (frac < 1e-12) break;
    r = 1 / frac;
  }
  if (q1 == 0) {
    num = 0;
    den = 1;
    return;
  }
  num = p1;
  den = q1;
}

std::string padLeft(std::string s, std::size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string formatFraction(const Section& s, double v) {
  // Split the tokens around the slash: [integer placeholders] text [numerator] / [denominator].
  const auto& t = s.tokens;
  std::size_t slash = 0;
  while (t[slash].kind != TokenKind::kSlash) ++slash;
  std::size_t num_begin = slash;
  while (num_begin > 0 && t[num_begin - 1].kind == TokenKind::kDigit) --num_begin;
  bool has_integer = false;
  for (std::size_t i = 0; i < num_begin; ++i) has_integer |= t[i].kind == TokenKind::kDigit;
  std::size_t den_end = slash + 1;
  std::int64_t fixed_den = 0;
  std::string den_tail;  // text after a fixed denominator's digits
  if (den_end < t.size() && t[den_end].kind == TokenKind::kLiteral) {
    const std::string& lit = t[den_end].text;
    std::size_t k = 0;
    while (k < lit.size() && lit[k] >= '0' && lit[k] <= '9' && k < 9) {
      fixed_den = fixed_den * 10 + (lit[k] - '0');
      ++k;
    }
    den_tail = lit.substr(k);
    ++den_end;
  } else {
    while (den_end < t.size() && t[den_end].kind == TokenKind::kDigit) ++den_end;
  }
  std::size_t num_width = slash - num_begin;
  std::size_t den_width = fixed_den > 0 ? 0 : den_end - slash - 1;

  double whole = has_integer ? std::floor(v) : 0;
  double part = v - whole;
  std::int64_t num = 0, den = 1;
  if (fixed_den > 0) {
    den = fixed_den;
    num = static_cast<std::int64_t>(std::llround(part * static_cast<double>(den)));
  } else {
    std::int64_t max_den = 1;
    for (std::size_t i = 0; i < den_width && i < 9; ++i) max_den *= 10;
    max_den -= 1;
    if (max_den < 1) max_den = 1;
    if (has_integer) {
      approximate(part, max_den, num, den);
    } else {
      double w = std::floor(v);
      approximate(v - w, max_den, num, den);
      num += static_cast<std::int64_t>(w) * den;
    }
  }
  if (has_integer && num == den) {
    whole += 1;
    num = 0;
  }

  std::string out;
  if (has_integer) {
    std::string digits = whole > 0 ? RoundDecimal(whole, 0).integer : "";
    if (digits.empty() && num == 0) digits = "0";
    std::vector<char> integer;
    for (std::size_t i = 0; i < num_begin; ++i) {
      if (t[i].kind == TokenKind::kDigit) integer.push_back(t[i].ch);
    }
    int k = 0, ni = static_cast<int>(integer.size());
    for (std::size_t i = 0; i < num_begin; ++i) {
      if (t[i].kind == TokenKind::kDigit) {
        fillInteger(out, digits, k, ni, t[i].ch, s.grouping);
        ++k;
      } else if (t[i].kind == TokenKind::kLiteral) {
        out += t[i].text;
      }
    }
  }
  if (has_integer && num == 0) {
    // A whole number: the fraction's place is left blank.
    std::size_t blank = num_width + 1 + (fixed_den > 0 ? std::to_string(fixed_den).size()
                                                          : den_width);
    out.append(blank, ' ');
  } else {
    out += padLeft(std::to_string(num), num_width);
    out += '/';
    std::string d = fixed_den > 0 ? std::to_string(fixed_den) : std::to_string(den);
    if (d.size() < den_width) d.append(den_width - d.size(), ' ');
    out += d;
  }
  out += den_tail;
  for (std::size_t i = den_end; i < t.size(); ++i) {
    if (t[i].kind == TokenKind::kLiteral) out += t[i].text;
    if (t[i].kind == TokenKind::kPercent) out += '%';
  }
  return out;
}

}  // namespace

std::string FormatNumberSection(const Section& section, double value) {
  double v = value;
  for (int i = 0; i < section.percent; ++i) v *= 100;
  for (int i = 0; i < section.scale; ++i) v /= 1000;
  if (section.fraction) return formatFraction(section, v);
  Placeholders p = countPlaceholders(section);
  if (section.exponent) return formatScientific(section, v, p);
  return formatFixed(section, v, p);
}

}  // namespace corvane::format::xlsx::detail
