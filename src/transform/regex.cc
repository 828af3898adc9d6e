// Replacement of every match of an RE2 pattern (compiled by model::CompilePattern).
//
// The replacement loop finds matches left to right from a search position that always moves
// forward, by at least one character; an empty match touching the end of the previous match is
// skipped, so each stretch of text is replaced once. The template is parsed once into literal
// pieces and group references.
//
// Tested by tests/transform/regex_test.cc.
#include "transform/regex.h"

#include <re2/re2.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <map>

#include "util/text.h"

namespace corvane::transform {
namespace {

bool isNameRune(char32_t r) {
  if (r == '_') return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

struct Reference {
  std::string_view name;
  int num = -1;          // the group number when the name is one, else -1
  std::size_t used = 0;  // bytes of the template after the '$'
};

// The reference after a '$': a bare name or one in braces. False when there is none.
bool extractReference(std::string_view s, Reference* ref) {
  const bool brace = !s.empty() && s[0] == '{';
  const std::size_t start = brace ? 1 : 0;
  std::size_t i = start;
  while (i < s.size()) {
    const util::DecodedRune r = util::DecodeRune(s, i);
    if (!r.valid || !isNameRune(r.rune)) break;
    i += static_cast<std::size_t>(r.width);
  }
  if (i == start) return false;
  ref->name = s.substr(start, i - start);
  if (brace) {
    if (i >= s.size() || s[i] != '}') return false;
    ++i;
  }
  ref->used = i;
  int num = 0;
  for (char ch : ref->name) {
    if (ch < '0' || ch > '9' || num >= 100000000) {
      num = -1;
      break;
    }
    num = num * 10 + (ch - '0');
  }
  if (ref->name.size() > 1 && ref->name[0] == '0') num = -1;  // no leading zeros
  ref->num = num;
  return true;
}

}  // namespace

ReplaceTemplate::ReplaceTemplate(std::string_view tmpl, const re2::RE2& re) {
  const int ngroups = re.NumberOfCapturingGroups();
  const std::map<std::string, int>& names = re.NamedCapturingGroups();
  std::string literal;
  auto flush = [&] {
    if (literal.empty()) return;
    pieces_.push_back(Piece{std::move(literal), {}, false});
    literal.clear();
  };
  std::size_t i = 0;
  while (i < tmpl.size()) {
    const std::size_t dollar = tmpl.find('$', i);
    if (dollar == std::string_view::npos) {
      literal.append(tmpl.substr(i));
      break;
    }
    literal.append(tmpl.substr(i, dollar - i));
    i = dollar + 1;
    if (i < tmpl.size() && tmpl[i] == '$') {
      literal.push_back('$');
      ++i;
      continue;
    }
    Reference ref;
    if (!extractReference(tmpl.substr(i), &ref)) {
      literal.push_back('$');
      continue;
    }
    i += ref.used;
    flush();
    Piece piece;
    piece.is_ref = true;
    if (ref.num >= 0) {
      if (ref.num <= ngroups) piece.groups.push_back(ref.num);
    } else if (auto it = names.find(std::string(ref.name)); it != names.end()) {
      piece.groups.push_back(it->second);
    }
    for (int g : piece.groups) submatches_ = std::max(submatches_, g + 1);
    pieces_.push_back(std::move(piece));
  }
  flush();
}

void ReplaceTemplate::Expand(std::string& out, const std::string_view* groups, int n) const {
  for (const Piece& piece : pieces_) {
    if (!piece.is_ref) {
      out.append(piece.literal);
      continue;
    }
    for (int g : piece.groups) {
      if (g < n && groups[g].data() != nullptr) {
        out.append(groups[g]);
        break;
      }
    }
  }
}

Replacer::Replacer(std::shared_ptr<const re2::RE2> re, std::string_view tmpl)
    : re_(std::move(re)), template_(tmpl, *re_) {}

std::string Replacer::ReplaceAll(std::string_view src) const {
  std::string out;
  if (!ReplaceInto(src, out)) return std::string(src);
  return out;
}

bool Replacer::ReplaceInto(std::string_view src, std::string& out) const {
  if (src.data() == nullptr) src = std::string_view("", 0);
  const re2::RE2& re = *re_;
  const int nsub = template_.submatches();
  // Most templates name a handful of groups; only unusual ones need the heap.
  constexpr int kInline = 16;
  std::array<re2::StringPiece, kInline> inline_pieces;
  std::array<std::string_view, kInline> inline_views;
  std::vector<re2::StringPiece> heap_pieces;
  std::vector<std::string_view> heap_views;
  re2::StringPiece* pieces = inline_pieces.data();
  std::string_view* views = inline_views.data();
  if (nsub > kInline) {
    heap_pieces.resize(static_cast<std::size_t>(nsub));
    heap_views.resize(static_cast<std::size_t>(nsub));
    pieces = heap_pieces.data();
    views = heap_views.data();
  }

  const re2::StringPiece text(src.data(), src.size());
  std::size_t last_end = 0;
  std::size_t search = 0;
  bool matched = false;
  while (search <= src.size()) {
    if (!re.Match(text, search, src.size(), re2::RE2::UNANCHORED, pieces, nsub)) break;
    if (!matched) {
      out.clear();
      matched = true;
    }
    const std::size_t a0 = static_cast<std::size_t>(pieces[0].data() - src.data());
    const std::size_t a1 = a0 + pieces[0].size();
    out.append(src.substr(last_end, a0 - last_end));
    if (a1 > last_end || a0 == 0) {
      for (int g = 0; g < nsub; ++g) {
        views[g] = pieces[g].data() == nullptr ? std::string_view()
                                               : std::string_view(pieces[g].data(), pieces[g].size());
      }
      template_.Expand(out, views, nsub);
    }
    last_end = a1;
    // Move on by at least one character.
    const std::size_t width =
        search < src.size() ? static_cast<std::size_t>(util::DecodeRune(src, search).width) : 0;
    if (search + width > a1) {
      search += width;
    } else if (search + 1 > a1) {
      ++search;
    } else {
      search = a1;
    }
  }
  if (!matched) return false;
  out.append(src.substr(last_end));
  return true;
}

}  // namespace corvane::transform
