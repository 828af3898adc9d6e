// split: the source value cut at every occurrence of a literal delimiter, into columns of one
// row (to_columns) or into one row per piece (to_rows).
//
// Tested by tests/transform/ops_test.cc.
#include <optional>

#include "transform/config.h"
#include "transform/ops.h"
#include "transform/step_op.h"
#include "util/quote.h"

namespace corvane::transform {
namespace {

constexpr std::string_view kToColumns = "to_columns";
constexpr std::string_view kToRows = "to_rows";

// The pieces between the occurrences of `delim`, empty ones included; at least one.
std::vector<std::string_view> cut(std::string_view value, std::string_view delim) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Needs a non-empty `delim`: an empty one would be found at `start` each time and the loop would
  // never advance. Check rejects that setting before Apply gets here.
  for (;;) {
    const std::size_t at = value.find(delim, start);
    if (at == std::string_view::npos) break;
    pieces.push_back(value.substr(start, at - start));
    // Skipping the whole delimiter keeps matches from overlapping: "aaa" cut by "aa" gives "" and
    // "a".
    start = at + delim.size();
  }
  // The tail is added even when empty, so "a," cut by "," gives "a" and "", and an empty value
  // gives one empty piece.
  pieces.push_back(value.substr(start));
  return pieces;
}

// Settings are read once, in the constructor, and stay fixed; the mapping's source and targets are
// read again on each call.
class SplitStep final : public Step {
 public:
  explicit SplitStep(const model::Mapping& m) {
    util::json::ObjectFields fields;
    fields.Bind("mode", &mode_).Bind("delimiter", &delimiter_);
    // A constructor has no Result to return, so the error is kept and Check reports it.
    if (auto st = parseConfig("split", m.config, fields); !st) error_ = st.error();
  }

  util::Result<std::vector<Fragment>> Apply(const model::Record& src,
                                            const model::Mapping& m) const override {
    if (auto st = Check(m); !st) return util::Fail(st.error());
    // The pieces only view the source value; each is copied into a string when it enters a
    // fragment.
    const std::vector<std::string_view> pieces = cut(src.GetOr(m.source), delimiter_);
    if (mode_ == kToRows) {
      std::vector<Fragment> out;
      out.reserve(pieces.size());
      for (std::string_view piece : pieces) {
        out.push_back(Fragment{Assignment{m.target, std::string(piece)}});
      }
      return out;
    }
    Fragment assigns;
    assigns.reserve(m.targets.size());
    // The targets set the column count, not the pieces. With two targets, "a,b,c" cut by "," fills
    // them with "a" and "b" and drops "c", while "a" gives "a" and "".
    for (std::size_t i = 0; i < m.targets.size(); ++i) {
      assigns.push_back(
          Assignment{m.targets[i], i < pieces.size() ? std::string(pieces[i]) : std::string()});
    }
    return one(std::move(assigns));
  }

  // Must agree with the number of fragments Apply returns: "a,,b" cut by "," has two delimiters,
  // so three. Settings that fail Check count as 1, and testing them first also keeps an empty
  // delimiter out of the loop below.
  std::size_t FragmentsFor(const model::Record& src, const model::Mapping& m) const override {
    if (mode_ != kToRows || !Check(m)) return 1;
    const std::string_view value = src.GetOr(m.source);
    std::size_t pieces = 1;
    for (std::size_t at = value.find(delimiter_); at != std::string_view::npos;
         at = value.find(delimiter_, at + delimiter_.size())) {
      ++pieces;
    }
    return pieces;
  }

  // Every setting is checked before the value is cut, so a row passes here only with a known
  // mode and its targets.
  util::Status Check(const model::Mapping& m) const override {
    if (m.source.empty()) return util::Fail("split: source is required");
    // Comes before the mode and delimiter tests, since a failed parse can leave those fields empty
    // and the real cause would be hidden behind "is required".
    if (error_) return util::Fail(*error_);
    if (mode_.empty()) {
      return util::Failf("split: config.mode is required ({} or {})", util::Quote(kToColumns),
                         util::Quote(kToRows));
    }
    if (delimiter_.empty()) return util::Fail("split: config.delimiter is required");
    if (mode_ == kToRows) {
      if (m.target.empty()) return util::Fail("split[to_rows]: target is required");
      return util::Ok();
    }
    if (mode_ == kToColumns) {
      if (m.targets.empty()) return util::Fail("split[to_columns]: targets is required");
      return util::Ok();
    }
    return util::Failf("split: unknown mode {} (want {} or {})", util::Quote(mode_),
                       util::Quote(kToColumns), util::Quote(kToRows));
  }

 private:
  // Both strings stay empty when the config omits them or gives null, so Check treats missing and
  // empty alike.
  std::string mode_;
  std::string delimiter_;
  std::optional<util::Error> error_;
};

}  // namespace

std::shared_ptr<const Op> newSplitOp() { return newStepOp<SplitStep>("split"); }

}  // namespace corvane::transform
