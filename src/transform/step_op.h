// The one shape of every operation: a name, and a Step made at Bind from the step's mapping.
// An operation is its Step class and a factory of one line:
//   std::shared_ptr<const Op> newSplitOp() { return newStepOp<SplitStep>("split"); }
#pragma once

#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "model/spec.h"
#include "transform/op.h"

namespace corvane::transform {

// An operation filed under `type` (a string literal) whose Bind makes a `StepT` from the mapping
// and `args`, which the operation keeps, or from `args` alone for a step that reads no config.
template <class StepT, class... Args>
class StepOp final : public Op {
 public:
  explicit StepOp(std::string_view type, Args... args) : type_(type), args_(std::move(args)...) {}

  std::string_view Type() const override { return type_; }

  std::unique_ptr<const Step> Bind([[maybe_unused]] const model::Mapping& m) const override {
    return std::apply(
        [&](const Args&... a) -> std::unique_ptr<const Step> {
          if constexpr (std::is_constructible_v<StepT, const model::Mapping&, const Args&...>) {
            return std::make_unique<StepT>(m, a...);
          } else {
            return std::make_unique<StepT>(a...);
          }
        },
        args_);
  }

 private:
  std::string_view type_;
  std::tuple<Args...> args_;
};

template <class StepT, class... Args>
std::shared_ptr<const Op> newStepOp(std::string_view type, Args... args) {
  return std::make_shared<StepOp<StepT, Args...>>(type, std::move(args)...);
}

}  // namespace corvane::transform
