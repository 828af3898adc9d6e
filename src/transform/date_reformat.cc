// date_reformat: the source value read with one date layout and written with another. Both
// layouts are compiled when the step is bound.
//
// Tested by tests/transform/ops_test.cc.
#include <optional>

#include "transform/config.h"
#include "transform/datelayout.h"
#include "transform/ops.h"
#include "transform/step_op.h"
#include "util/quote.h"

namespace corvane::transform {
namespace {

// The constructor decodes the config and compiles both layouts, or stores one error and leaves
// them unset. Assign runs Check, parses the source value into a moment with the input layout, then
// prints that moment with the output layout into the caller's scratch string. For example,
// 2024-03-05 read with 2006-01-02 and written with 02/01/2006 becomes 05/03/2024.
class DateReformatStep final : public AssigningStep {
 public:
  explicit DateReformatStep(const model::Mapping& m) {
    std::string input_layout;
    std::string output_layout;
    util::json::ObjectFields fields;
    fields.Bind("input_layout", &input_layout).Bind("output_layout", &output_layout);
    if (auto st = parseConfig("date_reformat", m.config, fields); !st) {
      error_ = st.error();
      return;
    }
    // Both layouts start out empty, so a missing config, a missing key and an empty string all end
    // here.
    if (input_layout.empty() || output_layout.empty()) {
      error_ = util::Error(
          "date_reformat: config.input_layout and config.output_layout are required");
      return;
    }
    input_.emplace(input_layout);
    output_.emplace(output_layout);
  }

  util::Result<std::optional<AssignmentView>> Assign(const model::Record& src,
                                                     const model::Mapping& m,
                                                     std::string& scratch) const override {
    // This must precede the use of input_ and output_: both are unset when error_ holds a value.
    if (auto st = Check(m); !st) return util::Fail(st.error());
    const std::string_view value = src.GetOr(m.source);
    // An empty value gets no special treatment: under 2006-01-02 it fails like other unreadable
    // text.
    auto moment = input_->Parse(value);
    if (!moment) {
      return util::WrapFail(moment.error(),
                            fmt::format("date_reformat: cannot parse {} with layout {}: ",
                                        util::Quote(value), util::Quote(input_->text())));
    }
    // Format only appends, so text left in scratch would otherwise run into this result.
    scratch.clear();
    output_->Format(*moment, scratch);
    return AssignmentView{targetOr(m), scratch};
  }

  util::Status Check(const model::Mapping& m) const override {
    if (m.source.empty()) return util::Fail("date_reformat: source is required");
    if (error_) return util::Fail(*error_);
    return util::Ok();
  }

 private:
  std::optional<DateLayout> input_;
  std::optional<DateLayout> output_;
  std::optional<util::Error> error_;
};

}  // namespace

std::shared_ptr<const Op> newDateReformatOp() {
  return newStepOp<DateReformatStep>("date_reformat");
}

}  // namespace corvane::transform
