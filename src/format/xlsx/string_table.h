// The distinct strings of a workbook being written, numbered in order of first appearance (the
// shared-string table). An open-addressing hash table over one arena of text: one lookup per
// cell, no allocation per string, which matters at millions of cells.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::format::xlsx {

class StringTable {
 public:
  // The number of `text`, and whether it was new.
  std::pair<std::uint32_t, bool> Intern(std::string_view text) {
    if ((count() + 1) * 2 > slots_.size()) grow();
    std::uint64_t h = std::hash<std::string_view>{}(text);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      std::uint32_t slot = slots_[i];
      if (slot == 0) {
        auto index = static_cast<std::uint32_t>(count());
        arena_ += text;
        ends_.push_back(arena_.size());
        hashes_.push_back(h);
        slots_[i] = index + 1;
        return {index, true};
      }
      std::uint32_t index = slot - 1;
      if (hashes_[index] == h && at(index) == text) return {index, false};
    }
  }

  std::size_t count() const { return ends_.size(); }

 private:
  std::string_view at(std::uint32_t i) const {
    std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(arena_).substr(begin, ends_[i] - begin);
  }
  void grow() {
    std::vector<std::uint32_t> slots(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    std::size_t mask = slots.size() - 1;
    for (std::uint32_t index = 0; index < count(); ++index) {
      std::size_t i = hashes_[index] & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = index + 1;
    }
    slots_ = std::move(slots);
  }

  std::string arena_;
  std::vector<std::uint64_t> ends_;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> slots_;  // 0: empty; otherwise index + 1
};

}  // namespace corvane::format::xlsx
