// The operations without patterns: passthrough, rename, constant and sequence, and the
// decoding of a sequence's start for the engine.
//
// Tested by tests/transform/ops_test.cc.
#include <optional>
#include <string>

#include "transform/config.h"
#include "transform/ops.h"
#include "transform/step_op.h"

namespace corvane::transform {
namespace {

// Four steps turn a mapping into one target and value: passthrough and rename read the source
// column, constant supplies configured text, and sequence gives an empty placeholder. The first
// three call Check at the start of Assign, so an unusable mapping gives the same error from both.
// The factories wrap the steps through newStepOp. A sequence's start is decoded apart from its
// step, by the two functions at the end.
class PassthroughStep final : public AssigningStep {
 public:
  util::Result<std::optional<AssignmentView>> Assign(const model::Record& src,
                                                     const model::Mapping& m,
                                                     std::string&) const override {
    if (auto st = Check(m); !st) return util::Fail(st.error());
    // Unlike rename, this step accepts an empty target: Check demands only a source, and targetOr
    // settles the name.
    return AssignmentView{targetOr(m), src.GetOr(m.source)};
  }

  util::Status Check(const model::Mapping& m) const override {
    if (m.source.empty()) return util::Fail("passthrough: source is required");
    return util::Ok();
  }
};

class RenameStep final : public AssigningStep {
 public:
  util::Result<std::optional<AssignmentView>> Assign(const model::Record& src,
                                                     const model::Mapping& m,
                                                     std::string&) const override {
    if (auto st = Check(m); !st) return util::Fail(st.error());
    // The target is used as written, because Check has already refused an empty one.
    return AssignmentView{m.target, src.GetOr(m.source)};
  }

  util::Status Check(const model::Mapping& m) const override {
    if (m.source.empty()) return util::Fail("rename: source is required");
    if (m.target.empty()) return util::Fail("rename: target is required");
    return util::Ok();
  }
};

class ConstantStep final : public AssigningStep {
 public:
  // A constructor cannot return a Result, so a config failure is kept in error_ until Check
  // reports it. With no config at all, value_ stays empty and that counts as success.
  explicit ConstantStep(const model::Mapping& m) {
    util::json::ObjectFields fields;
    fields.Bind("value", &value_);
    if (auto st = parseConfig("constant", m.config, fields); !st) error_ = st.error();
  }

  util::Result<std::optional<AssignmentView>> Assign(const model::Record&,
                                                     const model::Mapping& m,
                                                     std::string&) const override {
    if (auto st = Check(m); !st) return util::Fail(st.error());
    return AssignmentView{m.target, value_};
  }

  util::Status Check(const model::Mapping& m) const override {
    // The target is tested first, so a mapping that lacks one and also has a bad config reports
    // the missing target.
    if (m.target.empty()) return util::Fail("constant: target is required");
    if (error_) return util::Fail(*error_);
    return util::Ok();
  }

 private:
  std::string value_;
  std::optional<util::Error> error_;
};

// The column is only reserved here; the engine numbers the rows once an output is final.
class SequenceStep final : public AssigningStep {
 public:
  util::Result<std::optional<AssignmentView>> Assign(const model::Record&,
                                                     const model::Mapping& m,
                                                     std::string&) const override {
    // Neither the record nor the config is read here; a malformed start is reported by
    // DecodeSequenceConfig instead.
    return AssignmentView{m.target, std::string_view()};
  }
};

}  // namespace

std::shared_ptr<const Op> newPassthroughOp() { return newStepOp<PassthroughStep>("passthrough"); }
std::shared_ptr<const Op> newRenameOp() { return newStepOp<RenameStep>("rename"); }
std::shared_ptr<const Op> newConstantOp() { return newStepOp<ConstantStep>("constant"); }
std::shared_ptr<const Op> newSequenceOp() { return newStepOp<SequenceStep>("sequence"); }

util::Result<std::int64_t> DecodeSequenceConfig(std::string_view raw) {
  // This default survives when raw is empty or has no start: no config gives 1, while {"start":
  // 100} gives 100.
  std::int64_t start = 1;
  util::json::ObjectFields fields;
  fields.Bind("start", &start);
  if (auto st = parseConfig("sequence", raw, fields); !st) return util::Fail(st.error());
  return start;
}

util::Result<std::int64_t> SequenceStart(const model::Mapping& m) {
  return DecodeSequenceConfig(m.config);
}

}  // namespace corvane::transform
