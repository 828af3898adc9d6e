// An output's filter: a small tree of tests on a record's values. Compile checks the tree and
// prepares `in` sets and `matches` patterns once, before any worker starts; Evaluate only reads
// the tree and may be called from every worker at once (compiled RE2 patterns are thread-safe).
#pragma once

#include <memory>
#include <string>
#include <functional>
#include <unordered_set>
#include <vector>

#include "model/record.h"
#include "util/error.h"
#include "util/text_hash.h"

namespace re2 {
class RE2;
}

namespace corvane::model {

// A set of strings that can be searched by view.
using TextSet = std::unordered_set<std::string, util::TextHash, std::equal_to<>>;

struct Predicate {
  std::string field;
  std::string op;  // eq, ne, in, exists, not_empty, matches
  std::string value;
  std::vector<std::string> values;
  std::vector<Predicate> all;
  std::vector<Predicate> any;
  std::shared_ptr<Predicate> not_;  // the "not" key

  // Set by Compile.
  std::shared_ptr<const re2::RE2> pattern;
  std::shared_ptr<const TextSet> members;

  // Checks the tree top down and prepares it; the first fault's message begins "predicate".
  util::Status Compile();
  // The test of one record.
  bool Evaluate(const Record& r) const;
};

// The leaf operators Compile accepts, in the order the reference lists them.
const std::vector<std::string>& PredicateOps();

}  // namespace corvane::model
