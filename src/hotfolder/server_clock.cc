// The server's clock through a reference file: futimens(UTIME_NOW) then fstat. On a local file
// system this is the local clock that also stamps the files.
//
// Tested by tests/hotfolder/inbox_test.cc.
#include "hotfolder/server_clock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/posix_error.h"
#include "util/quote.h"

namespace corvane::hotfolder {

util::Result<ServerClock> ServerClock::Open(const std::string& path) {
  // An existing file keeps its contents, as only its times matter; a symbolic link as the last
  // part of the path makes the open fail.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    return util::Failf("opening clock file {}: open: {}", util::Quote(path),
                       util::ErrnoReason(err));
  }
  // From here the clock owns the descriptor, so a failed Sync closes it through the destructor.
  ServerClock clock(path, fd);
  if (auto st = clock.Sync(); !st) return util::Fail(st.error());
  return clock;
}

ServerClock::ServerClock(ServerClock&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), synced_(other.synced_),
      synced_at_(other.synced_at_) {
  other.fd_ = -1;
}

ServerClock::~ServerClock() {
  if (fd_ >= 0) ::close(fd_);
}

util::Status ServerClock::Sync() {
  // UTIME_NOW in the nanoseconds field makes the seconds be ignored.
  const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  struct stat st {};
  if (::futimens(fd_, now) != 0 || ::fstat(fd_, &st) != 0) {
    return util::Failf("reading the file server's clock: {}: {}", path_, util::ErrnoReason(errno));
  }
  // Read after the round trip, so Now lags the stamping clock by up to that delay: ages come out
  // slightly short rather than long.
  synced_at_ = std::chrono::steady_clock::now();
  synced_ = TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return util::Ok();
}

ServerClock::TimePoint ServerClock::Now() const {
  // A stamp of 12:00:00 read three seconds ago gives 12:00:03, even if the local wall clock was
  // set meanwhile.
  return synced_ + std::chrono::duration_cast<TimePoint::duration>(
                       std::chrono::steady_clock::now() - synced_at_);
}

}  // namespace corvane::hotfolder
