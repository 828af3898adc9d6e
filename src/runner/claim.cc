// Claims: an open-file-description lock on the byte of the claims directory's lock file that the
// input's name hashes to; the reasons are in claim.h.
//
// Tested by tests/runner/claim_test.cc, and across processes by tests/e2e/hotfolder_test.cc.
#include "runner/claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "runner/fileio.h"
#include "util/posix_error.h"
#include "util/quote.h"

namespace corvane::runner {
namespace {

// Offsets below 2^40: far more than the names of any inbox, and within what every NFS server
// takes as a lock range.
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << 40) - 1;

// 64-bit FNV-1a: fixed, so that every process and host agrees on a name's byte.
std::uint64_t nameOffset(std::string_view name) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h & kOffsetMask;
}

tl::unexpected<util::Error> claimFail(std::string_view name, std::string_view op,
                                      const std::string& path, int err) {
  return util::WrapFail(util::PosixError(op, path, err),
                        fmt::format("claiming {}: ", util::Quote(name)));
}

}  // namespace

Claim::Claim(Claim&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Claim& Claim::operator=(Claim&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void Claim::Release() {
  if (fd_ < 0) return;
  // Closing the open file description drops its lock.
  ::close(fd_);
  fd_ = -1;
}

util::Result<ClaimDir> ClaimDir::Open(const std::string& input_dir) {
  const std::string dir = joinPath(input_dir, std::string(kName));
  // Made inside the input directory only: that one is never created.
  struct stat st {};
  if (::mkdir(dir.c_str(), 0755) != 0 &&
      !(errno == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    const int err = errno;
    return util::WrapFail(util::PosixError("mkdir", dir, err),
                          fmt::format("creating {}: ", util::Quote(dir)));
  }
  const std::string lock_file = joinPath(dir, std::string(kLockFile));
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    return util::WrapFail(util::PosixError("open", lock_file, err),
                          fmt::format("creating {}: ", util::Quote(lock_file)));
  }
  ::close(fd);
  return ClaimDir(dir, lock_file);
}

util::Result<std::optional<Claim>> ClaimDir::TryClaim(std::string_view name) const {
  // Open for writing: an NFS client can grant an exclusive lock only on such a file. Each claim
  // is an open of its own, so that claims of one process exclude each other too. Created again
  // should someone have removed it.
  const int fd = ::open(lock_file_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return claimFail(name, "open", lock_file_, errno);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(nameOffset(name));
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EAGAIN || err == EACCES) return std::nullopt;
    return claimFail(name, "lock", lock_file_, err);
  }
  return Claim(fd);
}

}  // namespace corvane::runner
