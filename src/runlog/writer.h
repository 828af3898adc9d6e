// The run-log writer: appends records as whole lines to a stream shared by all workers.
#pragma once

#include <mutex>
#include <ostream>
#include <span>

#include "runlog/record.h"
#include "util/error.h"

namespace corvane::runlog {

// Serialises appends to one stream. The stream is the caller's (an open file or standard
// output): it must outlive the Writer, which never closes it. Safe to share between threads:
// lines are encoded outside the lock and written with one write under it, so lines never
// interleave or split.
class Writer {
 public:
  explicit Writer(std::ostream& w) : w_(w) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Writes `rec` as one line and flushes it, so a line is on its way to the file as soon as a
  // file is done. Errors: "runlog: marshaling record for %q: %w" and
  // "runlog: writing record for %q: %w".
  util::Status Append(const Record& rec);

  // Appends `recs` as lines in order with one write and one flush: the lines of one input file
  // stay together. A record that cannot be encoded is left out and its error returned once the
  // others are written.
  util::Status AppendAll(std::span<const Record> recs);

 private:
  std::mutex mu_;
  std::ostream& w_;
};

}  // namespace corvane::runlog
