// No-replace moves. A name is taken with the strongest call the file system offers, tried in
// this order and remembered for the rest of one move:
//   1. renameat2(RENAME_NOREPLACE): one atomic call; local file systems have it, NFS does not;
//   2. link(src, dst), then unlink(src): link fails with EEXIST when the name is taken, and is
//      atomic on the NFS server, so two hosts can never both take one name;
//   3. open(dst, O_CREAT | O_EXCL), then rename(src, dst) over that placeholder: for file
//      systems without hard links; the placeholder is ours, so only it is ever replaced.
// EEXIST moves on to the next numbered name. A move across file systems (or any other refused
// rename, as before) copies instead: a move record is written, the bytes go to a hidden
// temporary file in the destination directory and are flushed, the temporary file is linked
// under the free name, and the source, the temporary name and the record are removed in that
// order, so that a kill at any step leaves a state finish_moves.h can end.
//
// Tested by tests/runner/move_unique_test.cc.
#include "runner/move_unique.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>

#include "runner/fileio.h"
#include "runner/move_intent.h"
#include "util/digest.h"
#include "util/posix_error.h"
#include "util/quote.h"

namespace corvane::runner {
namespace {

// Past this many numbered names the directory is taken to be unusable, not merely crowded.
constexpr int kMaxNumber = 1000000;

tl::unexpected<util::Error> sysFail(std::string_view op, std::string_view path, int err) {
  return util::Fail(util::PosixError(op, path, err));
}

enum class Way { kRenameNoReplace, kLink, kPlaceholder };

// The outcome of one attempt to give `from` the name `to`.
enum class Put { kDone, kTaken, kRefused, kSourceStays };

bool unsupported(int err) {
  return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP || err == EPERM;
}

// Gives `from` the name `to` unless `to` exists. kRefused (with `err` set) when the file system
// refused for a reason other than a taken name; kSourceStays when `to` was made but `from`
// could not be removed, in which case `to` has been removed again. With `keep_from`, a name made
// by a link leaves `from` in place as well (a placeholder is renamed over all the same).
Put putNoReplace(const std::string& from, const std::string& to, Way& way, int& err,
                 bool keep_from = false) {
  if (way == Way::kRenameNoReplace) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return Put::kDone;
    }
    err = errno;
    if (err == EEXIST) return Put::kTaken;
    if (!unsupported(err)) return Put::kRefused;
    way = Way::kLink;
  }
  if (way == Way::kLink) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (keep_from || ::unlink(from.c_str()) == 0) return Put::kDone;
      err = errno;
      ::unlink(to.c_str());
      return Put::kSourceStays;
    }
    err = errno;
    if (err == EEXIST) return Put::kTaken;
    if (!unsupported(err)) return Put::kRefused;
    way = Way::kPlaceholder;
  }
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    err = errno;
    return err == EEXIST ? Put::kTaken : Put::kRefused;
  }
  ::close(fd);
  if (::rename(from.c_str(), to.c_str()) == 0) return Put::kDone;
  err = errno;
  ::unlink(to.c_str());
  return Put::kRefused;
}

// A hidden name in `dir` for the copy of `name`, unique across processes and hosts.
std::string tempName(const std::string& dir, std::string_view name) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  return joinPath(dir, fmt::format(".{}.copy-{}-{}-{:x}", name, ::getpid(), counter++, random()));
}

// Writes `data` to the new file `path`, flushed to the disk. A partly written file is removed.
util::Status writeDurable(const std::string& path, std::string_view data, const std::string& shown) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return sysFail("open", shown, errno);
  auto fail = [&](std::string_view op, int err) {
    ::close(fd);
    ::unlink(path.c_str());
    return sysFail(op, shown, err);
  };
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("sync", errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    return sysFail("close", shown, err);
  }
  return util::Ok();
}

// 0 when this process may remove `src` from its directory, else the errno unlink would give.
// Asked before a copy takes a name, so that an original that must stay where it is never also
// appears in the destination, not even for a moment.
int removable(const std::string& src) {
  const std::size_t slash = src.rfind('/');
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : src.substr(0, slash);
  if (::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  // In a sticky directory only the owner of the file or of the directory may remove it.
  struct stat dir {
  }, file{};
  if (::stat(parent.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 && ::geteuid() != 0 &&
      ::lstat(src.c_str(), &file) == 0 && file.st_uid != ::geteuid() && dir.st_uid != ::geteuid()) {
    return EPERM;
  }
  return 0;
}

// Copies `src` into `dir` under the first free numbered `name`, then removes `src`. The copy
// keeps its temporary name beside the taken one until `src` is gone, and a move record
// (move_intent.h) lives from before the copy is begun until the end: a run killed at any step
// leaves what finish_moves.h needs to end the move as it would have ended.
util::Result<std::string> copyUnique(const std::string& src, const std::string& dir,
                                     std::string_view name, int first) {
  if (const int err = removable(src); err != 0) return sysFail("remove", src, err);
  ReadStamps stamps;
  auto data = readFile(src, &stamps);
  if (!data) return util::Fail(data.error());
  auto digest = util::Sha256Hex(*data);
  if (!digest) return util::Fail(digest.error());
  const std::string tmp = tempName(dir, name);
  std::error_code ec;
  const MoveIntent intent{std::filesystem::absolute(src, ec).lexically_normal().string(),
                          joinPath(dir, std::string(name)), *digest, stamps.read};
  auto record = recordMoveIntent(dir, baseName(tmp), intent);
  if (!record) return util::Fail(record.error());
  auto fail = [&](util::Error err) {
    ::unlink(tmp.c_str());
    ::unlink(record->c_str());
    return util::Fail(std::move(err));
  };
  if (auto st = writeDurable(tmp, *data, joinPath(dir, std::string(name))); !st) {
    return fail(st.error());
  }
  auto taken = placeCopy(tmp, dir, name, first);
  if (!taken) return fail(taken.error());
  if (::unlink(src.c_str()) != 0) {
    const int err = errno;
    ::unlink(joinPath(dir, *taken).c_str());
    return fail(util::PosixError("remove", src, err));
  }
  ::unlink(tmp.c_str());
  ::unlink(record->c_str());
  return taken;
}

}  // namespace

std::string numberedName(std::string_view name, int n) {
  if (n <= 1) return std::string(name);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  return fmt::format("{} ({}){}", name.substr(0, dot), n, name.substr(dot));
}

util::Result<std::string> placeCopy(const std::string& copy, const std::string& dir,
                                    std::string_view name, int first) {
  Way way = Way::kLink;
  for (int n = first; n <= kMaxNumber; ++n) {
    const std::string taken = numberedName(name, n);
    const std::string dst = joinPath(dir, taken);
    int err = 0;
    switch (putNoReplace(copy, dst, way, err, /*keep_from=*/true)) {
      case Put::kTaken:
        continue;
      case Put::kDone:
        return taken;
      case Put::kSourceStays:
      case Put::kRefused:
        return sysFail("rename", dst, err);
    }
  }
  return util::Failf("no free name for {} in {}", util::Quote(name), util::Quote(dir));
}

util::Result<std::string> moveUnique(const std::string& src, const std::string& dir,
                                     std::string_view name) {
  Way way = Way::kRenameNoReplace;
  for (int n = 1; n <= kMaxNumber; ++n) {
    const std::string taken = numberedName(name, n);
    int err = 0;
    switch (putNoReplace(src, joinPath(dir, taken), way, err)) {
      case Put::kDone:
        return taken;
      case Put::kTaken:
        continue;
      case Put::kSourceStays:
        return sysFail("remove", src, err);
      case Put::kRefused:
        // Another file system, or a rename refused for another reason: copy instead.
        return copyUnique(src, dir, name, n);
    }
  }
  return util::Failf("no free name for {} in {}", util::Quote(name), util::Quote(dir));
}

}  // namespace corvane::runner
