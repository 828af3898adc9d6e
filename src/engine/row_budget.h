// The bytes the rows of one input may still grow by while they are routed. A split that fans
// one row out into many, or a step that lengthens values, can make from a small input more
// rows than memory holds; each row such a step makes, and each byte a value grows by, is
// charged here first, so the input fails with a message instead of the process running out of
// memory. Charging is a comparison and a subtraction: it costs nothing beside the row it
// guards. One budget belongs to one router (one thread).
//
// Tested by tests/engine/route_test.cc.
#pragma once

#include <cstdint>
#include <limits>

namespace corvane::engine {

class RowBudget {
 public:
  static constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

  // A budget of `bytes`; the default never runs out.
  explicit RowBudget(std::uint64_t bytes = kUnbounded) : left_(bytes), left_at_row_(bytes) {}

  // Marks the start of the next input row, whose rows Charge then counts.
  void StartRow() { left_at_row_ = left_; }

  // Takes `bytes` from what is left; false, taking nothing, when fewer are left.
  bool Charge(std::uint64_t bytes) {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }

  // Whether `count` items of `each` bytes would fit in what is left; takes nothing.
  bool Fits(std::uint64_t count, std::uint64_t each) const {
    return each == 0 || count <= left_ / each;
  }

  // What was left when the current input row started: what its rows could take.
  std::uint64_t LeftAtRowStart() const { return left_at_row_; }

 private:
  std::uint64_t left_;
  std::uint64_t left_at_row_;
};

}  // namespace corvane::engine
