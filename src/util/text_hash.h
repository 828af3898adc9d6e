// A hash for unordered containers of strings that are searched by string_view without building
// a string for each search.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace corvane::util {

// Hashes strings and string_views alike; use with std::equal_to<>.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace corvane::util
