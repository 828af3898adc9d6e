// Records and grouping. Tested by tests/model/record_test.cc.
#include "model/record.h"

#include <unordered_map>

namespace corvane::model {

namespace {
const std::string kEmpty;
}  // namespace

std::pair<std::string_view, bool> Record::Get(std::string_view col) const {
  for (std::size_t i = 0; i < order_.size(); ++i) {
    if (order_[i] == col) return {values_[i], true};
  }
  return {std::string_view(), false};
}

const std::string& Record::GetOr(std::string_view col) const {
  for (std::size_t i = 0; i < order_.size(); ++i) {
    if (order_[i] == col) return values_[i];
  }
  return kEmpty;
}

void Record::Set(std::string_view col, std::string val) {
  for (std::size_t i = 0; i < order_.size(); ++i) {
    if (order_[i] == col) {
      values_[i] = std::move(val);
      return;
    }
  }
  order_.emplace_back(col);
  values_.push_back(std::move(val));
}

std::vector<Group> GroupByKey(std::vector<Record>& records, std::string_view key) {
  std::vector<Group> groups;
  std::unordered_map<std::string_view, std::size_t> index;
  for (Record& r : records) {
    const std::string& k = r.GetOr(key);
    auto [it, added] = index.try_emplace(k, groups.size());
    if (added) groups.push_back(Group{k, {}});
    groups[it->second].Records.push_back(&r);
  }
  return groups;
}

}  // namespace corvane::model
