// One row of data as it travels through corvane: column names in order of first assignment and
// a text value for each. All values are text; an absent column reads as the empty string.
//
// Records are small (tens of columns), so names and values live in two parallel vectors and a
// lookup is a linear scan: Clone is two vector copies and Set/GetOr touch no hash table.
// A record belongs to one worker at a time and has no locking.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::model {

class Record {
 public:
  Record() = default;

  // A record holding `columns` with `values`, two lists of one length in which no column name
  // occurs twice: readers that build many records of one header use it to lay a row out at once.
  Record(std::vector<std::string> columns, std::vector<std::string> values)
      : order_(std::move(columns)), values_(std::move(values)) {}

  // The value of `col` and whether the record has that column; the value is empty when absent.
  std::pair<std::string_view, bool> Get(std::string_view col) const;

  // The value of `col`, or the empty string when the record has no such column.
  const std::string& GetOr(std::string_view col) const;

  // Gives `col` the value `val`: a new column goes to the end of the order, an existing one
  // keeps its place.
  void Set(std::string_view col, std::string val);

  // The column names in order of first assignment.
  const std::vector<std::string>& Columns() const { return order_; }

  // The values, parallel to Columns().
  const std::vector<std::string>& Values() const { return values_; }

  // A deep copy; the two records share nothing.
  Record Clone() const { return *this; }

  std::size_t size() const { return order_.size(); }
  bool operator==(const Record&) const = default;

 private:
  std::vector<std::string> order_;
  std::vector<std::string> values_;
};

inline Record NewRecord() { return Record(); }

// Records sharing one value of a grouping column. `Records` points into the caller's list: a
// value set through a group shows in that list. The list must outlive the group and must not be
// resized while groups are in use.
struct Group {
  std::string Key;
  std::vector<Record*> Records;
};

// Groups `records` by GetOr(key): groups in order of first appearance, records in input order
// within each group; records without the column group with those whose value is empty.
std::vector<Group> GroupByKey(std::vector<Record>& records, std::string_view key);

}  // namespace corvane::model
