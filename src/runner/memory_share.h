// How much memory each file of a run may take, worked out once per run: the memory available to
// the process, shared among the files that can be in work at once. A file's input may be as
// large as its share divided by its reader's expansion (the memory reading takes per input
// byte, abilities.h); a larger one is refused before it is read. What is left of the share once
// the input is read is what its rows may grow by (engine::RowBudget). A source's maxInputBytes
// replaces the worked-out input bound, larger or smaller, and the rows' growth follows it.
//
// The memory available is the least room under a cgroup v2 memory limit, of the process's
// cgroup and those above it (memory.max less what the cgroup holds and could not give back:
// memory.current less the page cache memory.stat counts as inactive), when one is set; else the
// system's MemAvailable. Neither known (no /proc, no /sys): nothing is bounded.
//
// Tested by tests/runner/memory_share_test.cc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane::runner {

// What the system tells of the memory this process may use.
struct MemoryFigures {
  struct Cgroup {
    std::optional<std::uint64_t> max;  // memory.max; none for "max" (no limit)
    std::uint64_t current = 0;         // memory.current
    std::uint64_t inactive_file = 0;   // memory.stat's inactive_file: cache it can give back
  };
  std::vector<Cgroup> cgroups;                 // the process's own, then each one above it
  std::optional<std::uint64_t> mem_available;  // /proc/meminfo's MemAvailable, in bytes
};

// What one file of a run may take.
struct FileMemory {
  static constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

  std::uint64_t max_input_bytes = kUnbounded;  // a larger input is refused before it is read
  double expansion = 1;                        // what reading takes per input byte

  // What the rows of an input of `input_bytes` may grow by: the memory its share has left once
  // the input is read (none past max_input_bytes).
  std::uint64_t GrowthFor(std::uint64_t input_bytes) const;
};

// The share of one file when `workers` work through `files` files at once (at least one),
// read by a reader of `expansion`; `max_input_bytes`, when given, is the input bound instead.
FileMemory ShareMemory(const MemoryFigures& figures, std::size_t workers, std::size_t files,
                       double expansion, std::optional<std::int64_t> max_input_bytes);

// The cgroup v2 path of the process in the text of /proc/self/cgroup (its "0::" line); none
// when it has none.
std::optional<std::string_view> CgroupPath(std::string_view proc_self_cgroup);

// The value of `key` in a file of "key value" lines (/proc/meminfo, memory.stat), times
// `unit`; none when the key is missing or its value is not a number.
std::optional<std::uint64_t> FieldValue(std::string_view text, std::string_view key,
                                        std::uint64_t unit = 1);

// The figures as the system gives them now.
MemoryFigures ReadMemoryFigures();

}  // namespace corvane::runner
