// Shapes of headers. Tested by tests/model/record_test.cc.
#include "model/shape.h"

#include <utility>

namespace corvane::model {

Shape::Shape(std::span<const std::string> header)
    : layout_(Layout::MakeDistinct(header, &from_)) {}

Shape::Shape(std::vector<std::string>&& header) : layout_(Layout::TakeDistinct(&header)) {
  // Null means a name repeats and `header` is still whole, so it can be read again; otherwise
  // from_ stays empty, which is what Distinct() tests.
  if (layout_ == nullptr) layout_ = Layout::MakeDistinct(header, &from_);
}

Record Shape::Make(ValueList values) const {
  if (Distinct()) return Record(layout_, std::move(values));
  std::vector<std::string_view> picked(from_.size());
  // Header a,b,a gives from_ {2,1}, so the row x,y,z becomes z,y.
  for (std::size_t k = 0; k < from_.size(); ++k) picked[k] = values[from_[k]];
  return Record(layout_, ValueList(std::span<const std::string_view>(picked)));
}

Record Shape::Make(std::span<const std::string> values) const {
  const std::size_t n = layout_->size();
  std::vector<std::string_view> picked(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t j = Distinct() ? k : from_[k];
    // With header a,b,a and the short row x,y, column a looks for position 2 and stays empty; it
    // does not fall back to x.
    if (j < values.size()) picked[k] = values[j];
  }
  return Record(layout_, ValueList(std::span<const std::string_view>(picked)));
}

}  // namespace corvane::model
