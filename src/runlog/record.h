// The run log: one JSON line per output file written and one per input file that failed.
// A Record is one such line; Marshal gives its exact serialised form (keys in a fixed order,
// optional keys left out when empty, HTML-safe strings, RFC 3339 times in the record's zone).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace corvane::runlog {

// A point in time together with the UTC offset of the zone it was read in.
struct Time {
  std::chrono::system_clock::time_point instant;
  std::int32_t utc_offset = 0;  // seconds east of UTC

  bool operator==(const Time&) const = default;
};

// `t` in the process's local zone (offset from localtime_r).
Time LocalTime(std::chrono::system_clock::time_point t);

// The current time in the local zone.
Time Now();

// `t` in RFC 3339 form: 2024-05-01T13:45:10.123456+02:00, the fraction only when not zero (at
// most nine digits, trailing zeros dropped), "Z" for a zero offset. Fails with
// "year outside of range [0,9999]" when the local year cannot be written with four digits.
util::Result<std::string> FormatRFC3339(const Time& t);

enum class Status { kOk, kFailed };

// "ok" or "failed".
std::string_view StatusText(Status s);

struct Record {
  std::string InputFile;      // the input's name without directory
  std::string ContentSHA256;  // HashContent of the input; empty when it could not be read
  std::string Output;         // the spec's output name; empty on a failed record
  std::string OutputFile;     // the saved file's name without directory
  std::string SpecID;
  std::string SpecVersion;
  std::int64_t RowsIn = 0;
  std::int64_t RowsOut = 0;
  Time StartedAt;
  Time EndedAt;
  runlog::Status Status = Status::kOk;
  std::string Error;
  std::string ErrorFile;  // the original's name in the error directory after a move there
  // The original's name in the archive directory when it differs from InputFile: the name was
  // already taken there, and the original went under a numbered name beside it.
  std::string ArchiveFile;
  std::vector<std::string> Warnings;
};

// The record as one compact JSON object followed by a line feed. Fails with
// "runlog: marshaling record for %q: %w" when a time cannot be written.
util::Result<std::string> Marshal(const Record& rec);

// SHA-256 of the raw bytes as 64 lower-case hex digits; fails with "sha256: digest failed".
util::Result<std::string> HashContent(std::string_view bytes);

}  // namespace corvane::runlog
