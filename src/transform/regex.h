// Replacement of every match of a regular expression through a `$` template. Patterns are
// compiled by model::CompilePattern (RE2 syntax).
//
// Templates and replacers are immutable and may be shared by every worker at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace corvane::transform {

// A replacement template bound to the groups of one pattern: $1 or ${1} is group 1, $name or
// ${name} the first group so named that took part in the match, $0 the whole match, $$ a dollar
// sign. A bare name is the longest run of letters, digits and underscores ($1x names group "1x").
// A group that does not exist or took no part gives the empty string; a $ that starts no
// reference is copied as it is, like all other text.
class ReplaceTemplate {
 public:
  ReplaceTemplate(std::string_view tmpl, const re2::RE2& re);

  // How many submatches (the whole match included) the expansion reads.
  int submatches() const { return submatches_; }

  // Appends the expansion for one match; groups[i] is group i, data() == nullptr when it took no
  // part. `n` may be less than the pattern's group count (groups beyond it read as absent).
  void Expand(std::string& out, const std::string_view* groups, int n) const;

 private:
  struct Piece {
    std::string literal;      // copied when `groups` is empty
    std::vector<int> groups;  // a reference: the first of these groups that took part
    bool is_ref = false;
  };
  std::vector<Piece> pieces_;
  int submatches_ = 1;
};

// `re` bound to a template: replaces the non-overlapping matches of `re` in a text, left to right.
// An empty match right where the previous match ended is not replaced, and the search then moves
// on by one character, so "a*" with "-" turns "baaac" into "-b-c-".
class Replacer {
 public:
  Replacer(std::shared_ptr<const re2::RE2> re, std::string_view tmpl);

  // `src` with every match replaced.
  std::string ReplaceAll(std::string_view src) const;
  // Sets `out` to `src` with every match replaced and returns true; when nothing matches,
  // returns false and leaves `out` alone, so the caller can use `src` itself.
  bool ReplaceInto(std::string_view src, std::string& out) const;

 private:
  std::shared_ptr<const re2::RE2> re_;
  ReplaceTemplate template_;
};

}  // namespace corvane::transform
