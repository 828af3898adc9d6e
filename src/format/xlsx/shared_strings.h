// The shared-string table of a workbook: cells of type "s" hold an index into it. Each entry is
// plain text or rich text whose runs are joined; phonetic guides (rPh) are left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/xlsx/limits.h"
#include "format/xlsx/package.h"
#include "util/error.h"

namespace corvane::format::xlsx {

class SharedStrings {
 public:
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t i) const {
    std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(arena_).substr(begin, ends_[i] - begin);
  }
  void Add(std::string_view s) {
    arena_ += s;
    ends_.push_back(arena_.size());
  }
  std::size_t bytes() const { return arena_.size(); }
  // Room for `bytes` of text in `count` strings: memory only reserved is never touched, while
  // growing by doubling would copy the table each time.
  void Reserve(std::size_t bytes, std::size_t count) {
    arena_.reserve(bytes);
    ends_.reserve(count);
  }

 private:
  std::string arena_;  // all strings back to back
  std::vector<std::uint64_t> ends_;
};

// Reads the table in part `name`. Errors: the part's, "shared strings exceed the limit of %d
// bytes".
util::Result<SharedStrings> ReadSharedStrings(const Package& package, std::string_view name,
                                              const Limits& limits);

}  // namespace corvane::format::xlsx
