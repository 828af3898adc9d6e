// A header's names as the columns of records: the layout that records of one header share, and
// how a row of values, one per header name, becomes such a record. Readers build every record
// of a header through one Shape, so a header of any width costs time and memory in proportion
// to its width, once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/record.h"
#include "model/value_list.h"

namespace corvane::model {

// A name that occurs more than once in the header is one column, in the place of its first
// occurrence, holding the value of its last: the record that setting the names in order would
// give. A Shape is immutable; records made from one share its layout. Workers may share a Shape,
// though each thread making many records is faster with its own (no shared reference count).
class Shape {
 public:
  explicit Shape(std::span<const std::string> header);
  // The same, taking the names: when none repeats, the layout is made of `header` itself, which
  // is left empty; otherwise the names are copied and `header` is left as it was.
  explicit Shape(std::vector<std::string>&& header);

  // Whether every name of the header is distinct, so that a row is a record's values as it is.
  bool Distinct() const { return from_.empty(); }
  const std::shared_ptr<const Layout>& SharedLayout() const { return layout_; }

  // The record of `values`, exactly one per header name.
  Record Make(ValueList values) const;
  // The record of `values`, one per header name; a shorter row reads as empty for the rest,
  // values past the header are ignored.
  Record Make(std::span<const std::string> values) const;

 private:
  // With repeated names: per column, the header position whose value it takes. Declared
  // before the layout, which fills it.
  std::vector<std::uint32_t> from_;
  std::shared_ptr<const Layout> layout_;
};

}  // namespace corvane::model
