// Run-log files. Reopening uses dup2: the descriptor the stream holds starts naming the new file
// in one step, and the old file is closed with it.
//
// Tested by tests/cli/watch_cmd_test.cc.
#include "cli/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/posix_error.h"

namespace corvane::cli {

util::Status LogFile::Open(const std::string& path, bool append) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
  if (fd < 0) return util::WrapFail(util::PosixError("open", path, errno), "creating run-log: ");
  path_ = path;
  fd_ = fd;
  buf_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out);
  stream_ = std::make_unique<std::ostream>(buf_.get());
  return util::Ok();
}

util::Status LogFile::Reopen() {
  stream_->flush();
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_APPEND, 0666);
  if (fd < 0) return util::WrapFail(util::PosixError("open", path_, errno), "reopening run-log: ");
  const int moved = ::dup3(fd, fd_, O_CLOEXEC);
  const int err = errno;
  ::close(fd);
  if (moved < 0) return util::WrapFail(util::PosixError("open", path_, err), "reopening run-log: ");
  stream_->clear();  // a write that failed on the old file does not hold back the new one
  return util::Ok();
}

}  // namespace corvane::cli
