// Run-log appends: encode outside the lock, one write and a flush under it.
//
// Tested by tests/runlog/writer_test.cc.
#include "runlog/writer.h"

#include <cerrno>

#include "util/posix_error.h"
#include "util/quote.h"

namespace corvane::runlog {

util::Status Writer::Append(const Record& rec) { return AppendAll(std::span(&rec, 1)); }

util::Status Writer::AppendAll(std::span<const Record> recs) {
  std::string lines;
  util::Status encoded = util::Ok();
  for (const Record& rec : recs) {
    auto line = Marshal(rec);
    if (!line) {
      if (encoded) encoded = util::Fail(line.error());
      continue;
    }
    lines += *line;
  }
  if (lines.empty()) return encoded;
  std::lock_guard<std::mutex> lock(mu_);
  errno = 0;
  w_.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  w_.flush();
  if (!w_) {
    // The stream stays failed: a later line appended after a partly written one would corrupt
    // both, so every later append reports the failure too.
    const int err = errno;
    return util::Failf("runlog: writing record for {}: {}", util::Quote(recs.front().InputFile),
                       err != 0 ? util::ErrnoText(err) : std::string("write failed"));
  }
  return encoded;
}

}  // namespace corvane::runlog
