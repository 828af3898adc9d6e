// Crosswalk lookup misses, collected for the flagged report.
//
// One recorder is shared by every worker of a run: record, Keys and Count hold its lock for their
// whole work, Reason only while it reads one key's modes. Nothing is ever removed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::transform {

class UnmatchedRecorder {
 public:
  UnmatchedRecorder() = default;
  UnmatchedRecorder(const UnmatchedRecorder&) = delete;
  UnmatchedRecorder& operator=(const UnmatchedRecorder&) = delete;

  // Counts one miss of `key` (the source value, exactly as read) under `mode`: "passthrough"
  // (also for the empty mode), "empty" or "error".
  void record(std::string_view key, std::string_view mode);

  // Every recorded key, sorted by its bytes (upper case before lower case, the empty key first).
  std::vector<std::string> Keys() const;

  // The number of misses of `key`; 0 for a key never recorded.
  std::int64_t Count(std::string_view key) const;

  // What was done with `key`: "no crosswalk entry (" and the phrases of its modes, in the order
  // passthrough, empty, error, joined by "; ", and ")". A key never recorded reads as passed
  // through unchanged.
  std::string Reason(std::string_view key) const;

 private:
  enum ModeBit : unsigned { kPassthrough = 1, kEmpty = 2, kError = 4 };
  struct Entry {
    std::int64_t count = 0;
    unsigned modes = 0;  // ModeBit set
  };

  mutable std::mutex mu_;
  std::map<std::string, Entry, std::less<>> entries_;
};

std::unique_ptr<UnmatchedRecorder> NewUnmatchedRecorder();

// The phrase of one mode in a Reason: "passed through unchanged", "blanked", "record failed";
// empty for any other mode.
std::string_view unmatchedActionPhrase(std::string_view mode);

}  // namespace corvane::transform
