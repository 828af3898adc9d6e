// Output sorting: values an output's sort lists come first, in list order; all others follow in
// natural order (ASCII letters without regard to case, runs of digits by numeric value, exact
// ties by plain byte order).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/record.h"
#include "model/spec.h"

namespace corvane::engine {

// The natural order of two keys: true when `a` comes before `b`.
bool naturalLess(std::string_view a, std::string_view b);

// The order of two non-empty runs of ASCII digits: -1, 0 or +1. Compared by magnitude with no
// limit on length; equal values with more leading zeros come first.
int compareNumericRun(std::string_view ra, std::string_view rb);

// The rank-then-natural order of one output's sort: keys listed in `order` come first, by the
// position of their first listing (matched exactly); unlisted keys follow in natural order.
// Holds views into `s.order`: the Sort must outlive it.
class SortLess {
 public:
  explicit SortLess(const model::Sort& s);

  // The position of `key`'s first listing in `order`, or -1 when it is not listed.
  long Rank(std::string_view key) const;

  bool operator()(std::string_view a, std::string_view b) const;

 private:
  std::unordered_map<std::string_view, long> ranks_;  // views into the Sort's order list
};

// Stable-sorts `rows` by GetOr(by) under `less`: records whose keys tie keep their order.
void sortRecords(std::vector<model::Record>& rows, std::string_view by, const SortLess& less);

// Sorts one output's records by `s`. With a non-empty `section_by` the records are grouped by
// that column (groups in order of first appearance, not sorted themselves) and sorted within
// each group, so each section's records end up together.
void sortSections(std::vector<model::Record>& rows, const model::Sort& s,
                  std::string_view section_by);

}  // namespace corvane::engine
