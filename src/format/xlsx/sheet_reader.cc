// Reading a worksheet's rows as display texts, streaming its sheetData as it inflates: each
// <c> becomes one text (shared string, inline string, formula string, boolean, error or number
// shown through its style's number format); each <row> becomes a list that runs to its last
// non-empty cell. Rows and cells without references follow the previous one. The counts of
// cells and text bytes are checked as they grow, so a hostile sheet fails early.
// Tested by tests/format/xlsx/workbook_test.cc.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "format/xlsx/cell_ref.h"
#include "format/xlsx/cell_text.h"
#include "format/xlsx/workbook.h"
#include "format/xlsx/xml.h"
#include "util/quote.h"

namespace corvane::format::xlsx {

namespace {

enum class CellType { kNumber, kShared, kInline, kString, kBoolean, kError, kDate };

CellType cellType(const char* t) {
  if (t == nullptr) return CellType::kNumber;
  switch (t[0]) {
    case 's': return t[1] == '\0' ? CellType::kShared : CellType::kString;  // "s", "str"
    case 'i': return CellType::kInline;                                      // "inlineStr"
    case 'b': return CellType::kBoolean;
    case 'e': return CellType::kError;
    case 'd': return CellType::kDate;
    default: return CellType::kNumber;
  }
}

// A cell's style index as strtoul reads it; plain digits, as nearly every cell holds, without
// the call.
unsigned long styleIndex(const char* s) {
  unsigned long n = 0;
  int i = 0;
  for (; i < 9 && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = n * 10 + static_cast<unsigned long>(s[i] - '0');
  }
  return i > 0 && s[i] == '\0' ? n : std::strtoul(s, nullptr, 10);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' ||
                        s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

class SheetHandler : public XmlHandler {
 public:
  SheetHandler(const SharedStrings& strings, const Styles& styles, bool date1904,
               const Limits& limits)
      : strings_(strings), styles_(styles), date1904_(date1904), limits_(limits) {}

  void Start(std::string_view name, XmlAttributes attrs) override {
    switch (name.size()) {
      case 1:
        if (name[0] == 'c') {
          if (in_row_) startCell(attrs);
        } else if (name[0] == 'v') {
          in_value_ = in_cell_;
        } else if (name[0] == 't') {
          in_inline_text_ = in_inline_ && phonetic_ == 0;
        }
        return;
      case 2:
        if (name == "is") in_inline_ = in_cell_;
        return;
      case 3:
        if (name == "row" && in_data_) startRow(attrs);
        if (name == "rPh") ++phonetic_;
        return;
      case 9:
        if (name == "sheetData") in_data_ = true;
        if (name == "dimension" && !in_data_) reserveRows(attrs);
        return;
      default: return;
    }
  }

  void End(std::string_view name) override {
    switch (name.size()) {
      case 1:
        if (name[0] == 'c') {
          if (in_cell_) endCell();
        } else if (name[0] == 'v') {
          in_value_ = false;
        } else if (name[0] == 't') {
          in_inline_text_ = false;
        }
        return;
      case 2:
        if (name == "is") in_inline_ = false;
        return;
      case 3:
        if (name == "row" && in_row_) endRow();
        if (name == "rPh" && phonetic_ > 0) --phonetic_;
        return;
      case 9:
        if (name == "sheetData") in_data_ = false;
        return;
      default: return;
    }
  }

  void Text(std::string_view text) override {
    if (in_value_) {
      value_ += text;
    } else if (in_inline_text_) {
      inline_ += text;
    } else {
      return;
    }
    if (value_.size() + inline_.size() > limits_.max_text_bytes) textOverflow();
  }

  // The rows, without trailing rows that hold nothing.
  Rows Finish() {
    while (!rows_.empty() && rows_.back().empty()) rows_.pop_back();
    return std::move(rows_);
  }

 private:
  // The used range the sheet declares ("A1:J100001") sizes the list of rows: a hint only,
  // and memory reserved but never used is never touched.
  void reserveRows(XmlAttributes attrs) {
    const char* ref = Attribute(attrs, "ref");
    if (ref == nullptr) return;
    std::string_view range(ref);
    auto last = ParseCellRef(range.substr(range.find(':') + 1));
    if (last && last->row > 0) rows_.reserve(static_cast<std::size_t>(last->row));
  }

  void startRow(XmlAttributes attrs) {
    in_row_ = true;
    row_ = 0;
    column_ = 0;
    cells_.clear();
    unordered_ = false;
    if (const char* r = Attribute(attrs, "r")) {
      long n = 0;
      auto [end, ec] = std::from_chars(r, r + std::strlen(r), n);
      if (ec != std::errc() || *end != '\0' || n < 1 || n > kMaxRows) {
        status = util::Failf("row number {} is not valid", util::Quote(r));
        return;
      }
      row_ = static_cast<int>(n);
    }
  }

  void startCell(XmlAttributes attrs) {
    in_cell_ = true;
    value_.clear();
    inline_.clear();
    int column = column_ + 1;
    // One pass over the attributes: this runs for every cell.
    const char* r = nullptr;
    const char* t = nullptr;
    const char* s = nullptr;
    for (int i = 0; attrs[i] != nullptr; i += 2) {
      const char* name = attrs[i];
      if (name[0] == '\0' || name[1] != '\0') {
        if (std::strchr(name, ':') == nullptr) continue;
        name = std::strrchr(name, ':') + 1;
        if (name[0] == '\0' || name[1] != '\0') continue;
      }
      if (name[0] == 'r') r = attrs[i + 1];
      if (name[0] == 't') t = attrs[i + 1];
      if (name[0] == 's') s = attrs[i + 1];
    }
    if (r != nullptr) {
      auto ref = ParseCellRef(r);
      if (!ref) {
        status = util::Failf("cell reference {} is not valid", util::Quote(r));
        return;
      }
      column = ref->column;
      if (row_ == 0 && ref->row > 0) row_ = ref->row;
    }
    if (column > kMaxColumns) {
      status = util::Failf("cell reference {} is not valid",
                           util::Quote(ColumnName(kMaxColumns) + "+1"));
      return;
    }
    if (column <= column_) unordered_ = true;
    column_ = column;
    type_ = cellType(t);
    style_ = s != nullptr ? styleIndex(s) : 0;
  }

  void endCell() {
    in_cell_ = false;
    std::string text;
    switch (type_) {
      case CellType::kShared: {
        std::string_view v = trim(value_);
        if (v.empty()) break;
        unsigned long index = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), index);
        if (ec != std::errc() || end != v.data() + v.size() || index >= strings_.size()) {
          status = util::Failf("shared string index {} is out of range ({} strings)",
                               util::Quote(v), strings_.size());
          return;
        }
        text = strings_[index];
        break;
      }
      case CellType::kInline:
        text = std::move(inline_);
        UnescapeCellText(text);
        break;
      case CellType::kString:
        text = std::move(value_);
        UnescapeCellText(text);
        break;
      case CellType::kBoolean: {
        std::string_view v = trim(value_);
        if (!v.empty()) text = (v == "0" || v == "false") ? "FALSE" : "TRUE";
        break;
      }
      case CellType::kError:
      case CellType::kDate: text = std::move(value_); break;
      case CellType::kNumber: text = numberText(); break;
    }
    // A text cell shows through the text section of its number format ("KABA:"@).
    const bool is_text = type_ == CellType::kShared || type_ == CellType::kInline ||
                         type_ == CellType::kString;
    if (is_text && !styles_.IsGeneral(style_)) text = styles_.Format(style_).FormatText(text);
    if (text.empty()) return;
    text_bytes_ += text.size();
    if (text_bytes_ > limits_.max_text_bytes) {
      textOverflow();
      return;
    }
    cells_.emplace_back(column_, std::move(text));
  }

  std::string numberText() {
    std::string_view v = trim(value_);
    if (v.empty()) return {};
    const bool general = styles_.IsGeneral(style_);
    if (general && GeneralShowsAsStored(v)) return std::string(v);
    double number = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), number);
    if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(number)) {
      return std::string(v);  // not a number after all: show what is stored
    }
    if (general) return FormatGeneral(number);
    return styles_.Format(style_).Format(number, date1904_);
  }

  void endRow() {
    in_row_ = false;
    if (row_ == 0) row_ = last_row_ + 1;
    if (row_ > kMaxRows) {
      status = util::Failf("row number {} is not valid", util::Quote(std::to_string(row_)));
      return;
    }
    last_row_ = row_;
    if (cells_.empty()) return;
    if (unordered_) {
      // Out of order or repeated cells: by column, the later of two equal ones winning.
      std::stable_sort(cells_.begin(), cells_.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    std::size_t index = static_cast<std::size_t>(row_) - 1;
    if (rows_.size() <= index) rows_.resize(index + 1);
    std::vector<std::string>& row = rows_[index];
    std::size_t before = row.size();
    std::size_t width = std::max<std::size_t>(before, static_cast<std::size_t>(cells_.back().first));
    cell_count_ += width - before;
    if (cell_count_ > limits_.max_cells) {
      status = util::Failf("sheet has more than {} cells", limits_.max_cells);
      return;
    }
    // Room for the widest row so far: the header usually is that row, and a reader that widens
    // a shorter row to the header then needs no second allocation.
    if (widest_ < width) widest_ = width;
    if (before == 0) row.reserve(widest_);
    row.resize(width);
    for (auto& [column, text] : cells_) row[static_cast<std::size_t>(column) - 1] = std::move(text);
  }

  void textOverflow() {
    status = util::Failf("cell texts exceed the limit of {} bytes", limits_.max_text_bytes);
  }

  const SharedStrings& strings_;
  const Styles& styles_;
  const bool date1904_;
  const Limits& limits_;

  bool in_data_ = false, in_row_ = false, in_cell_ = false, in_value_ = false;
  bool in_inline_ = false, in_inline_text_ = false;
  int phonetic_ = 0;
  int row_ = 0, last_row_ = 0, column_ = 0;
  CellType type_ = CellType::kNumber;
  unsigned long style_ = 0;
  std::string value_, inline_;
  std::vector<std::pair<int, std::string>> cells_;
  bool unordered_ = false;
  std::uint64_t cell_count_ = 0, text_bytes_ = 0;
  std::size_t widest_ = 0;
  Rows rows_;
};

}  // namespace

util::Result<Rows> Workbook::ReadRows(std::size_t index) const {
  if (index >= parts_.size() || parts_[index].empty()) {
    return util::Fail("the workbook relationships name no part for this sheet");
  }
  std::optional<SheetHandler> handler;
  util::Status st = StreamXmlPart(package_, parts_[index], [&]() -> XmlHandler& {
    return handler.emplace(strings_, styles_, date1904_, limits_);
  });
  if (!st) return tl::unexpected(st.error());
  return handler->Finish();
}

}  // namespace corvane::format::xlsx
