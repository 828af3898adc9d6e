// Output filters: checking and preparing a predicate tree, and testing one record against it.
// Tested by tests/model/predicate_test.cc.
//
// A node is a combinator when `all` or `any` is non-empty or `not` is present; otherwise it is
// a leaf. Compile reports the first fault top down; a nested fault reads exactly as it would at
// the top of the tree. Evaluate short-circuits and never fails.
#include "model/predicate.h"

#include <re2/re2.h>

#include "model/regex.h"
#include "util/quote.h"

namespace corvane::model {

const std::vector<std::string>& PredicateOps() {
  static const std::vector<std::string> ops = {"eq", "ne", "in", "exists", "not_empty", "matches"};
  return ops;
}

util::Status Predicate::Compile() {
  const int combinators = int(!all.empty()) + int(!any.empty()) + int(not_ != nullptr);
  if (combinators > 1) {
    return util::Fail("predicate: use exactly one of all/any/not, not several together");
  }
  if (combinators == 1) {
    if (!field.empty() || !op.empty()) {
      return util::Fail("predicate: a combinator node must not also set field/op");
    }
    for (Predicate& child : all) {
      if (auto st = child.Compile(); !st) return st;
    }
    for (Predicate& child : any) {
      if (auto st = child.Compile(); !st) return st;
    }
    if (not_ != nullptr) return not_->Compile();
    return util::Ok();
  }

  if (field.empty()) return util::Fail("predicate: leaf requires a field");
  if (op.empty()) return util::Failf("predicate: leaf on field {} requires an op", util::Quote(field));
  if (op == "eq" || op == "ne" || op == "exists" || op == "not_empty") return util::Ok();
  if (op == "in") {
    if (values.empty()) return util::Fail("predicate[in]: values is required and must be non-empty");
    members = std::make_shared<const TextSet>(values.begin(), values.end());
    return util::Ok();
  }
  if (op == "matches") {
    if (value.empty()) return util::Fail("predicate[matches]: value (the pattern) is required");
    auto re = CompilePattern(value);
    if (!re) {
      return util::WrapFail(re.error(),
                            fmt::format("predicate[matches]: invalid pattern {}: ", util::Quote(value)));
    }
    pattern = std::move(*re);
    return util::Ok();
  }
  return util::Failf("predicate: unknown op {}", util::Quote(op));
}

bool Predicate::Evaluate(const Record& r) const {
  if (!all.empty()) {
    for (const Predicate& child : all) {
      if (!child.Evaluate(r)) return false;
    }
    return true;
  }
  if (!any.empty()) {
    for (const Predicate& child : any) {
      if (child.Evaluate(r)) return true;
    }
    return false;
  }
  if (not_ != nullptr) return !not_->Evaluate(r);

  const auto [value_of_field, present] = r.Get(field);
  if (op == "eq") return value_of_field == value;
  if (op == "ne") return value_of_field != value;
  if (op == "exists") return present;
  if (op == "not_empty") return present && !value_of_field.empty();
  if (op == "in") return members != nullptr && members->count(r.GetOr(field)) > 0;
  if (op == "matches") {
    return pattern != nullptr &&
           RE2::PartialMatch(re2::StringPiece(value_of_field.data(), value_of_field.size()),
                             *pattern);
  }
  return false;
}

}  // namespace corvane::model
