// regex_replace: every match of a pattern in the source value replaced through a template.
// The pattern is compiled when the step is bound; a step whose settings are bad keeps the error
// and fails each row with it.
//
// Tested by tests/transform/ops_test.cc.
#include <optional>

#include "model/regex.h"
#include "transform/config.h"
#include "transform/ops.h"
#include "transform/regex.h"
#include "transform/step_op.h"
#include "util/quote.h"

namespace corvane::transform {
namespace {

class RegexReplaceStep final : public AssigningStep {
 public:
  explicit RegexReplaceStep(const model::Mapping& m) {
    std::string pattern;
    std::string replacement;
    util::json::ObjectFields fields;
    fields.Bind("pattern", &pattern).Bind("replacement", &replacement);
    if (auto st = parseConfig("regex_replace", m.config, fields); !st) {
      error_ = st.error();
      return;
    }
    if (pattern.empty()) {
      error_ = util::Error("regex_replace: config.pattern is required");
      return;
    }
    auto re = model::CompilePattern(pattern);
    if (!re) {
      error_ = re.error().Wrap(
          fmt::format("regex_replace: invalid pattern {}: ", util::Quote(pattern)));
      return;
    }
    replacer_.emplace(std::move(*re), replacement);
  }

  util::Result<std::optional<AssignmentView>> Assign(const model::Record& src,
                                                     const model::Mapping& m,
                                                     std::string& scratch) const override {
    if (auto st = Check(m); !st) return util::Fail(st.error());
    const std::string_view value = src.GetOr(m.source);
    if (!replacer_->ReplaceInto(value, scratch)) return AssignmentView{targetOr(m), value};
    return AssignmentView{targetOr(m), scratch};
  }

  util::Status Check(const model::Mapping& m) const override {
    if (m.source.empty()) return util::Fail("regex_replace: source is required");
    if (error_) return util::Fail(*error_);
    return util::Ok();
  }

 private:
  std::optional<Replacer> replacer_;
  std::optional<util::Error> error_;
};

}  // namespace

std::shared_ptr<const Op> newRegexReplaceOp() {
  return newStepOp<RegexReplaceStep>("regex_replace");
}

}  // namespace corvane::transform
