// The rules of the optional writer settings of a target. Each setting belongs to one format; a
// value outside its short list of words is refused with the list, so a misspelt "Fit" or
// "letter" stops the run at load instead of silently giving the default layout.
//
// Tested by tests/model/target_options_test.cc.
#include "model/target_options.h"

#include <algorithm>
#include <initializer_list>

#include "util/quote.h"

namespace corvane::model {
namespace {

using util::Ok;
using util::Quote;
using util::Status;

// The limit is inclusive: four lines pass, five are refused.
constexpr std::size_t kMaxLetterheadLines = 4;

// "Not recognized" unless `value` is empty (not given) or one of `words`.
Status checkWord(const std::string& where, const std::string& value,
                 std::initializer_list<std::string_view> words) {
  // An empty value passes because it means the setting was not given. Matching is exact, so "a4"
  // is refused where "A4" is listed.
  if (value.empty() || std::find(words.begin(), words.end(), value) != words.end()) return Ok();
  std::string list;
  for (std::string_view w : words) list += (list.empty() ? "" : ", ") + Quote(w);
  return util::Failf("spec: {} {} is not recognized (one of {})", where, Quote(value), list);
}

// The length test comes first, which makes reading `s[0]` and starting at the second character
// valid even for empty input. "#1a2B3c" passes; "#abc" fails with 4 characters instead of 7.
bool isHexColor(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// `key` is both the name of the settings block and the one format it belongs to, so the two
// spellings must stay equal.
Status checkFormat(const std::string& name, std::string_view key, const std::string& format) {
  if (format == key) return Ok();
  return util::Failf("spec: output[{}].target.{} applies only to the {} format (got {})", name,
                     key, key, Quote(format));
}

Status validatePdf(const Output& o, const PdfTarget& p, const std::string& name) {
  const std::string where = fmt::format("output[{}].target.pdf", name);
  if (p.letterhead_lines.size() > kMaxLetterheadLines) {
    return util::Failf("spec: {}.letterheadLines holds {} lines, at most {}", where,
                       p.letterhead_lines.size(), kMaxLetterheadLines);
  }
  if (!p.brand_color.empty() && !isHexColor(p.brand_color)) {
    return util::Failf("spec: {}.brandColor {} is not a colour written \"#RRGGBB\"", where,
                       Quote(p.brand_color));
  }
  if (auto st = checkWord(where + ".layout", p.layout, {"fit"}); !st) return st;
  if (auto st = checkWord(where + ".pageSize", p.page_size, {"A4", "Letter"}); !st) return st;
  if (auto st = checkWord(where + ".orientation", p.orientation, {"portrait", "landscape"}); !st) {
    return st;
  }
  if (p.flags) {
    if (p.flags->column.empty()) {
      return util::Failf("spec: {}.flags.column is required when flags is set", where);
    }
    // Flags refer to a column of this output's target, not of the source, and the name must match
    // exactly.
    const std::vector<std::string> columns = o.target.ColumnNames();
    if (std::find(columns.begin(), columns.end(), p.flags->column) == columns.end()) {
      return util::Failf("spec: {}.flags.column {} is not one of the output columns", where,
                         Quote(p.flags->column));
    }
  }
  return Ok();
}

}  // namespace

// The blocks are checked independently, but a target has one format, so setting two blocks always
// fails: with format "pdf", a `pdf` block passes and an added `excel` block is refused by
// checkFormat. A target with no block passes. `name` must already be quoted, as validateOutput
// does.
Status ValidateTargetOptions(const Output& o, const std::string& name) {
  const Schema& t = o.target;
  if (t.pdf) {
    if (auto st = checkFormat(name, "pdf", t.format); !st) return st;
    if (auto st = validatePdf(o, *t.pdf, name); !st) return st;
  }
  if (t.excel) {
    // The format is tested before the block's contents, so a misplaced block is reported as such
    // even if its `cellTypes` is also wrong.
    if (auto st = checkFormat(name, "excel", t.format); !st) return st;
    const std::string where = fmt::format("output[{}].target.excel.cellTypes", name);
    if (auto st = checkWord(where, t.excel->cell_types, {"infer"}); !st) return st;
  }
  if (t.json) {
    if (auto st = checkFormat(name, "json", t.format); !st) return st;
    const std::string where = fmt::format("output[{}].target.json.cellTypes", name);
    if (auto st = checkWord(where, t.json->cell_types, {"infer"}); !st) return st;
  }
  return Ok();
}

}  // namespace corvane::model
