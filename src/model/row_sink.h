// The interface through which rows reach whoever takes them one at a time: the engine hands an
// output's rows to a RowSink as it routes them, and an output encoder that streams is one.
#pragma once

#include <span>
#include <string_view>

namespace corvane::model {

// Takes the rows of one output, one call per row.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // One row: the output's target column values in column order; the views last only for the
  // call.
  virtual void Add(std::span<const std::string_view> values) = 0;
};

}  // namespace corvane::model
