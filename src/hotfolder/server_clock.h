// The file server's clock. A file's age must be measured on the clock that stamped its
// modification time, which for a network file system is the server's, not this host's: the
// clock is read by setting the times of a reference file to "now" (NFS asks the server to use
// its own time) and reading them back. Between readings the local monotonic clock advances it.
#pragma once

#include <chrono>
#include <string>

#include "util/error.h"

namespace corvane::hotfolder {

class ServerClock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // Opens, creating it when missing, the reference file at `path` (a hidden file in the watched
  // directory's claims directory). Error: "opening clock file %q: %w".
  static util::Result<ServerClock> Open(const std::string& path);

  ServerClock(ServerClock&& other) noexcept;
  ServerClock& operator=(ServerClock&&) = delete;
  ServerClock(const ServerClock&) = delete;
  ~ServerClock();

  // Reads the server's time afresh. Error: "reading the file server's clock: %w".
  util::Status Sync();

  // The server's time now: the last Sync plus the monotonic time since.
  TimePoint Now() const;

 private:
  ServerClock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::string path_;
  int fd_ = -1;
  TimePoint synced_{};
  std::chrono::steady_clock::time_point synced_at_{};
};

}  // namespace corvane::hotfolder
