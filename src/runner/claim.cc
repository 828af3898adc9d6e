// Claim files: open (creating) the claim file, take an exclusive lock without waiting, then make
// sure the path still names the locked file; the reasons are in claim.h.
//
// Tested by tests/runner/claim_test.cc, and across processes by tests/e2e/hotfolder_test.cc.
#include "runner/claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runner/fileio.h"
#include "util/posix_error.h"
#include "util/quote.h"

namespace corvane::runner {
namespace {

// A claim file replaced under us this many times in a row means heavy contention on one name;
// the file is left to the others rather than fought over.
constexpr int kAttempts = 8;

tl::unexpected<util::Error> claimFail(const std::string& path, std::string_view op, int err) {
  return util::Failf("claiming {}: {}: {}", util::Quote(path), op, util::ErrnoReason(err));
}

}  // namespace

Claim::Claim(Claim&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
}

Claim& Claim::operator=(Claim&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void Claim::Release() {
  if (fd_ < 0) return;
  // Removed while still locked: whoever locks the removed file next sees that the path no
  // longer names it.
  ::unlink(path_.c_str());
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
  return ClaimDir(dir);
}

util::Result<std::optional<Claim>> ClaimDir::TryClaim(std::string_view name) const {
  const std::string path = joinPath(dir_, std::string(name));
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Open for writing: an NFS client can grant an exclusive lock only on such a file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return claimFail(path, "open", errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) return std::nullopt;
      return claimFail(path, "lock", err);
    }
    struct stat locked {}, named {};
    if (::fstat(fd, &locked) != 0) {
      const int err = errno;
      ::close(fd);
      return claimFail(path, "stat", err);
    }
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino) {
      return Claim(path, fd);
    }
    // The holder we waited behind removed this claim file on release: start again.
    ::close(fd);
  }
  return std::nullopt;
}

}  // namespace corvane::runner
