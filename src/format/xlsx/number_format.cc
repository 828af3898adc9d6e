// Number-format codes: splitting a code into sections, reading each section into tokens,
// deciding what each comma, point and letter means, choosing the section for a value and
// showing numbers through digit placeholders. Dates and times are in date_format.cc.
//
// A code is up to four sections separated by ';': positive;negative;zero;text, or sections
// chosen by conditions such as [<100]. A negative value shown through the second section of a
// code without conditions loses its minus sign (the section spells out its own, as in
// "0.00;(0.00)").
// Tested by tests/format/xlsx/number_format_test.cc.
#include "format/xlsx/number_format.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "util/text.h"

namespace corvane::format::xlsx {

using detail::Section;
using detail::SectionType;
using detail::Token;
using detail::TokenKind;

std::string_view BuiltinFormatCode(int id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"$\"#,##0_);(\"$\"#,##0)";
    case 6: return "\"$\"#,##0_);[Red](\"$\"#,##0)";
    case 7: return "\"$\"#,##0.00_);(\"$\"#,##0.00)";
    case 8: return "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/?\?";
    // Spreadsheet programs show these two with a four-digit year, whatever their stored code
    // says: a birth date in 1926 must not read like one in 2026.
    case 14: return "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    case 37: return "#,##0_);(#,##0)";
    case 38: return "#,##0_);[Red](#,##0)";
    case 39: return "#,##0.00_);(#,##0.00)";
    case 40: return "#,##0.00_);[Red](#,##0.00)";
    case 41: return "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "General";
  }
}

namespace {

bool startsWithFold(std::string_view s, std::size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    char c = s[i + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[k]) return false;
  }
  return true;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length in bytes of the UTF-8 sequence that starts at s[i].
std::size_t runeWidth(std::string_view s, std::size_t i) {
  return static_cast<std::size_t>(util::DecodeRune(s, i).width);
}

void addLiteral(std::vector<Token>& tokens, std::string_view text) {
  if (!tokens.empty() && tokens.back().kind == TokenKind::kLiteral) {
    tokens.back().text += text;
    return;
  }
  tokens.push_back(Token{TokenKind::kLiteral, 0, 0, std::string(text)});
}

bool isDateLetter(char c) {
  c = lower(c);
  return c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's';
}

// The contents of a [...] group: a condition, an elapsed-time part, a currency symbol or
// locale, or a colour (ignored).
void readBracket(std::string_view inner, Section& section, std::vector<Token>& tokens) {
  if (inner.empty()) return;
  char first = inner[0];
  if (first == '<' || first == '>' || first == '=') {
    std::size_t n = 1;
    if (inner.size() > 1 && (inner[1] == '=' || (first == '<' && inner[1] == '>'))) n = 2;
    std::string number(inner.substr(n));
    char* end = nullptr;
    double v = std::strtod(number.c_str(), &end);
    if (end != number.c_str()) {
      section.has_condition = true;
      section.condition_op = std::string(inner.substr(0, n));
      section.condition_value = v;
    }
    return;
  }
  if (first == '$') {
    std::string_view symbol = inner.substr(1);
    std::size_t dash = symbol.find('-');
    if (dash != std::string_view::npos) symbol = symbol.substr(0, dash);
    if (!symbol.empty()) addLiteral(tokens, symbol);
    return;
  }
  char letter = lower(first);
  if (letter == 'h' || letter == 'm' || letter == 's') {
    for (char c : inner) {
      if (lower(c) != letter) return;  // a colour or something else we do not show
    }
    tokens.push_back(Token{TokenKind::kElapsed, letter, static_cast<int>(inner.size()), {}});
  }
}

// The kind of a character that is a token by itself: a digit placeholder, a point, a comma,
// a percent sign, a slash or the text placeholder; nullopt for any other.
std::optional<TokenKind> placeholderKind(char c) {
  switch (c) {
    case '0':
    case '#':
    case '?':
      return TokenKind::kDigit;
    case '.':
      return TokenKind::kPoint;
    case ',':
      return TokenKind::kComma;
    case '%':
      return TokenKind::kPercent;
    case '/':
      return TokenKind::kSlash;
    case '@':
      return TokenKind::kText;
    default:
      return std::nullopt;
  }
}

// Reads what the quote, backslash, underscore or star at s[i] writes (text, one character, a
// blank, nothing); returns where reading goes on, or i when s[i] is none of them.
std::size_t readQuoting(std::string_view s, std::size_t i, std::vector<Token>& tokens) {
  const std::size_t n = s.size();
  const bool has_next = i + 1 < n;
  switch (s[i]) {
    case '"': {
      std::size_t close = s.find('"', i + 1);
      if (close == std::string_view::npos) close = n;
      addLiteral(tokens, s.substr(i + 1, close - i - 1));
      return close + 1;
    }
    case '\\':
      if (!has_next) return i + 1;
      addLiteral(tokens, s.substr(i + 1, runeWidth(s, i + 1)));
      return i + 1 + runeWidth(s, i + 1);
    case '_':
      // Space as wide as the next character: shown as one blank (none without a character).
      if (has_next) addLiteral(tokens, " ");
      return i + 1 + (has_next ? runeWidth(s, i + 1) : 0);
    case '*':
      // Repeat the next character to fill the cell: nothing without a cell width.
      return i + 1 + (has_next ? runeWidth(s, i + 1) : 0);
    default:
      return i;
  }
}

// Reads the word at s[i]: an exponent (E+, e-), General, AM/PM or A/P, a run of one date
// letter, or else one character of text. Returns where reading goes on.
std::size_t readWord(std::string_view s, std::size_t i, std::vector<Token>& tokens) {
  const std::size_t n = s.size();
  const char c = s[i];
  if ((c == 'E' || c == 'e') && i + 1 < n && (s[i + 1] == '+' || s[i + 1] == '-')) {
    tokens.push_back(Token{TokenKind::kExponent, s[i + 1], 0, std::string(1, c)});
    return i + 2;
  }
  if (startsWithFold(s, i, "general")) {
    tokens.push_back(Token{TokenKind::kGeneral, 0, 0, {}});
    return i + 7;
  }
  for (std::string_view am_pm : {std::string_view("am/pm"), std::string_view("a/p")}) {
    if (startsWithFold(s, i, am_pm)) {
      tokens.push_back(Token{TokenKind::kAmPm, 0, 0, std::string(s.substr(i, am_pm.size()))});
      return i + am_pm.size();
    }
  }
  if (isDateLetter(c)) {
    const char letter = lower(c);
    std::size_t j = i;
    while (j < n && lower(s[j]) == letter) ++j;
    tokens.push_back(Token{TokenKind::kDatePart, letter, static_cast<int>(j - i), {}});
    return j;
  }
  const std::size_t w = runeWidth(s, i);
  addLiteral(tokens, s.substr(i, w));
  return i + w;
}

std::vector<Token> tokenize(std::string_view s, Section& section) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < s.size();) {
    if (const std::size_t next = readQuoting(s, i, tokens); next != i) {
      i = next;
    } else if (s[i] == '[') {
      const std::size_t close = s.find(']', i + 1);
      if (close == std::string_view::npos) {
        addLiteral(tokens, s.substr(i));
        break;
      }
      readBracket(s.substr(i + 1, close - i - 1), section, tokens);
      i = close + 1;
    } else if (const auto kind = placeholderKind(s[i])) {
      tokens.push_back(Token{*kind, s[i], *kind == TokenKind::kDigit ? 1 : 0, {}});
      ++i;
    } else {
      i = readWord(s, i, tokens);
    }
  }
  return tokens;
}

// Date sections: a point followed by zeros after seconds is a fraction of a second, "m" next
// to hours or seconds is minutes, and number punctuation is plain text.
void finishDateSection(Section& section) {
  std::vector<Token> out;
  auto& in = section.tokens;
  for (std::size_t i = 0; i < in.size(); ++i) {
    Token& t = in[i];
    if (t.kind == TokenKind::kPoint && i + 1 < in.size() && in[i + 1].kind == TokenKind::kDigit &&
        in[i + 1].ch == '0') {
      int count = 0;
      while (i + 1 < in.size() && in[i + 1].kind == TokenKind::kDigit && in[i + 1].ch == '0') {
        ++count;
        ++i;
      }
      count = count > 3 ? 3 : count;
      if (count > section.subsecond_digits) section.subsecond_digits = count;
      out.push_back(Token{TokenKind::kSubSecond, 0, count, {}});
      continue;
    }
    switch (t.kind) {
      case TokenKind::kDatePart:
      case TokenKind::kElapsed:
      case TokenKind::kLiteral:
        out.push_back(std::move(t));
        break;
      case TokenKind::kAmPm:
        section.twelve_hour = true;
        out.push_back(std::move(t));
        break;
      case TokenKind::kExponent: addLiteral(out, t.text + t.ch); break;
      case TokenKind::kGeneral: addLiteral(out, "General"); break;
      case TokenKind::kDigit:
      case TokenKind::kPoint:
      case TokenKind::kComma:
      case TokenKind::kPercent:
      case TokenKind::kSlash:
      case TokenKind::kText:
      case TokenKind::kSubSecond: addLiteral(out, std::string(1, t.ch)); break;
    }
  }
  // Minutes: an m or mm right after an hour or right before a second.
  auto isPart = [](const Token& t) {
    return t.kind == TokenKind::kDatePart || t.kind == TokenKind::kElapsed;
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    Token& t = out[i];
    if (t.kind != TokenKind::kDatePart || t.ch != 'm' || t.count > 2) continue;
    bool minute = false;
    for (std::size_t j = i; j-- > 0;) {
      if (!isPart(out[j])) continue;
      minute = out[j].ch == 'h';
      break;
    }
    if (!minute) {
      for (std::size_t j = i + 1; j < out.size(); ++j) {
        if (!isPart(out[j])) continue;
        minute = out[j].ch == 's';
        break;
      }
    }
    if (minute) t.ch = 'M';
  }
  section.tokens = std::move(out);
}

// Number sections: the first point is the decimal point; a comma between placeholders groups
// thousands, a comma after the last placeholder of a run scales by 1000, any other is text; a
// slash between placeholders makes a fraction.
void finishNumberSection(Section& section) {
  auto& in = section.tokens;
  std::vector<Token> out;
  bool seen_point = false;
  bool seen_exponent = false;
  for (std::size_t i = 0; i < in.size(); ++i) {
    Token& t = in[i];
    switch (t.kind) {
      case TokenKind::kPoint:
        if (seen_point || seen_exponent || section.fraction) {
          addLiteral(out, ".");
        } else {
          seen_point = true;
          out.push_back(std::move(t));
        }
        break;
      case TokenKind::kExponent:
        if (seen_exponent || section.fraction) {
          addLiteral(out, t.text + t.ch);
        } else {
          seen_exponent = true;
          section.exponent = true;
          out.push_back(std::move(t));
        }
        break;
      case TokenKind::kPercent:
        ++section.percent;
        out.push_back(std::move(t));
        break;
      case TokenKind::kComma: {
        bool after_digit = !out.empty() && (out.back().kind == TokenKind::kDigit ||
                                            (out.back().kind == TokenKind::kPoint));
        std::size_t j = i;
        while (j < in.size() && in[j].kind == TokenKind::kComma) ++j;
        bool before_digit = j < in.size() && in[j].kind == TokenKind::kDigit;
        if (after_digit && before_digit && !seen_point && !seen_exponent) {
          section.grouping = true;
          i = j - 1;
        } else if (after_digit && !before_digit) {
          section.scale += static_cast<int>(j - i);
          i = j - 1;
        } else if (after_digit && before_digit) {
          i = j - 1;  // commas among decimal places mean nothing
        } else {
          addLiteral(out, ",");
        }
        break;
      }
      case TokenKind::kSlash: {
        bool digit_before = !out.empty() && out.back().kind == TokenKind::kDigit;
        bool digit_after =
            i + 1 < in.size() &&
            (in[i + 1].kind == TokenKind::kDigit ||
             (in[i + 1].kind == TokenKind::kLiteral && !in[i + 1].text.empty() &&
              in[i + 1].text[0] >= '1' && in[i + 1].text[0] <= '9'));
        if (digit_before && digit_after && !section.fraction && !seen_point && !seen_exponent) {
          section.fraction = true;
          out.push_back(std::move(t));
        } else {
          addLiteral(out, "/");
        }
        break;
      }
      case TokenKind::kDatePart:
        addLiteral(out, std::string(static_cast<std::size_t>(t.count), t.ch));
        break;
      case TokenKind::kAmPm:
      case TokenKind::kElapsed:
      case TokenKind::kSubSecond: addLiteral(out, t.text); break;
      case TokenKind::kText:
      case TokenKind::kGeneral:
      case TokenKind::kDigit:
      case TokenKind::kLiteral: out.push_back(std::move(t)); break;
    }
  }
  section.tokens = std::move(out);
}

Section parseSection(std::string_view code) {
  Section section;
  section.tokens = tokenize(code, section);
  bool date = false, digits = false, general = false;
  for (const Token& t : section.tokens) {
    if (t.kind == TokenKind::kDatePart || t.kind == TokenKind::kElapsed ||
        t.kind == TokenKind::kAmPm) {
      date = true;
    }
    if (t.kind == TokenKind::kDigit) digits = true;
    if (t.kind == TokenKind::kGeneral) general = true;
  }
  if (date) {
    section.type = SectionType::kDate;
    finishDateSection(section);
  } else if (digits) {
    section.type = SectionType::kNumber;
    finishNumberSection(section);
  } else if (general) {
    section.type = SectionType::kGeneral;
  } else {
    section.type = SectionType::kLiteral;
  }
  return section;
}

std::vector<std::string_view> splitSections(std::string_view code) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '"') {
      std::size_t close = code.find('"', i + 1);
      i = close == std::string_view::npos ? code.size() : close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      std::size_t close = code.find(']', i + 1);
      i = close == std::string_view::npos ? code.size() : close;
    } else if (c == ';') {
      parts.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(code.substr(start));
  return parts;
}

bool conditionHolds(const Section& s, double v) {
  const std::string& op = s.condition_op;
  if (op == "<") return v < s.condition_value;
  if (op == "<=") return v <= s.condition_value;
  if (op == ">") return v > s.condition_value;
  if (op == ">=") return v >= s.condition_value;
  if (op == "=") return v == s.condition_value;
  if (op == "<>") return v != s.condition_value;
  return false;
}

// Literal-only and General sections: General text of the value in place of General and '@'.
std::string formatPlainSection(const Section& section, double value) {
  std::string out;
  bool shown = false;
  for (const Token& t : section.tokens) {
    if (t.kind == TokenKind::kLiteral) {
      out += t.text;
    } else if (t.kind == TokenKind::kGeneral || t.kind == TokenKind::kText) {
      out += FormatGeneral(value);
      shown = true;
    }
  }
  if (section.type == SectionType::kGeneral && !shown) out += FormatGeneral(value);
  return out;
}

}  // namespace

NumberFormat NumberFormat::Parse(std::string_view code) {
  NumberFormat f;
  std::vector<std::string_view> parts = splitSections(code);
  if (parts.size() > 4) parts.resize(4);
  if (parts.size() == 1 && startsWithFold(parts[0], 0, "general") && parts[0].size() == 7) {
    return f;
  }
  for (std::string_view part : parts) f.sections_.push_back(parseSection(part));
  return f;
}

std::string NumberFormat::FormatText(std::string_view text) const {
  // The fourth section is for text; a format of fewer sections has one for text only where a
  // section shows the text ('@').
  const Section* section = nullptr;
  if (sections_.size() > 3) {
    section = &sections_[3];
  } else {
    for (const Section& s : sections_) {
      for (const Token& t : s.tokens) {
        if (t.kind == TokenKind::kText && section == nullptr) section = &s;
      }
    }
  }
  if (section == nullptr) return std::string(text);
  std::string out;
  for (const Token& t : section->tokens) {
    if (t.kind == TokenKind::kLiteral) {
      out += t.text;
    } else if (t.kind == TokenKind::kText) {
      out += text;
    }
  }
  return out;
}

bool NumberFormat::IsDate() const {
  return !sections_.empty() && sections_[0].type == SectionType::kDate;
}

std::string NumberFormat::Format(double value, bool date1904) const {
  if (sections_.empty() || !std::isfinite(value)) return FormatGeneral(value);
  // The number sections are the first three; a fourth is for text cells.
  std::size_t count = sections_.size() > 3 ? 3 : sections_.size();
  const Section* chosen = nullptr;
  bool drop_sign = false;
  bool conditional = sections_[0].has_condition || (count > 1 && sections_[1].has_condition);
  if (conditional) {
    for (std::size_t i = 0; i < count && chosen == nullptr; ++i) {
      if (!sections_[i].has_condition || conditionHolds(sections_[i], value)) {
        chosen = &sections_[i];
        drop_sign = i > 0 && value < 0;
      }
    }
    if (chosen == nullptr) return FormatGeneral(value);
  } else if (value < 0 && count >= 2) {
    chosen = &sections_[1];
    drop_sign = true;
  } else if (value == 0 && count >= 3) {
    chosen = &sections_[2];
  } else {
    chosen = &sections_[0];
  }
  // A text-only fourth section, or '@' alone, shows numbers as General.
  const Section& s = *chosen;
  double shown = drop_sign ? std::fabs(value) : value;
  switch (s.type) {
    case SectionType::kDate: return detail::FormatDateSection(s, shown, date1904);
    case SectionType::kNumber: {
      std::string body = detail::FormatNumberSection(s, std::fabs(shown));
      return shown < 0 ? "-" + body : body;
    }
    case SectionType::kGeneral:
    case SectionType::kLiteral: {
      std::string body = formatPlainSection(s, std::fabs(shown));
      bool has_value = false;
      for (const Token& t : s.tokens) {
        has_value |= t.kind == TokenKind::kGeneral || t.kind == TokenKind::kText;
      }
      if (s.type == SectionType::kGeneral) has_value = true;
      return shown < 0 && has_value ? "-" + body : body;
    }
  }
  return FormatGeneral(value);
}

}  // namespace corvane::format::xlsx
