// The run-log file of a command: opened for writing with rw-rw-rw- (reduced by the umask),
// truncated by a run, appended to by a watch, and reopened under its name on request (after
// logrotate has moved it away).
#pragma once

#include <ext/stdio_filebuf.h>

#include <memory>
#include <ostream>
#include <string>

#include "util/error.h"

namespace corvane::cli {

class LogFile {
 public:
  // Opens `path`, created when missing; truncated unless `append`. Error:
  // "creating run-log: open %s: %s".
  util::Status Open(const std::string& path, bool append);

  // Opens the path again (for appending) and puts the new file in the place of the old under the
  // same descriptor, so the stream writes on into the new file. Call only while nothing writes
  // to the stream. Error: "reopening run-log: open %s: %s".
  util::Status Reopen();

  std::ostream& stream() { return *stream_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buf_;
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace corvane::cli
