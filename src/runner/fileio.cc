// File-system helpers of the runner, on POSIX calls so that each step's failure carries its own
// errno text, and an input is opened non-blocking and checked with fstat before any read: a
// named pipe without a writer would otherwise hold its worker forever.
//
// Tested by tests/runner/fileio_test.cc.
#include "runner/fileio.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "util/memory.h"
#include "util/posix_error.h"
#include "util/quote.h"

namespace corvane::runner {
namespace {

namespace fs = std::filesystem;

tl::unexpected<util::Error> sysFail(std::string_view op, std::string_view path, int err) {
  return util::Fail(util::PosixError(op, path, err));
}

// Whether `path` has nothing to clean: no empty, "." or ".." element and no trailing separator.
bool isClean(std::string_view path) {
  if (path.empty()) return false;
  if (path == "/") return true;
  std::size_t start = path[0] == '/' ? 1 : 0;
  for (;;) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the close's errno (0 on success).
  int Close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace

std::string joinPath(const std::string& dir, const std::string& name) {
  // Most joins are of a clean directory and a plain file name, which need no cleaning; the
  // general cleaning costs more than the rest of joining a path many times over.
  if (isClean(dir) && name.find('/') == std::string::npos && isClean(name)) {
    return dir == "/" ? dir + name : dir + "/" + name;
  }
  fs::path p = (fs::path(dir) / name).lexically_normal();
  std::string s = p.string();
  // lexically_normal keeps a trailing separator ("a/b/." gives "a/b/"); a file path has none.
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string baseName(const std::string& path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  std::size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

util::Result<std::vector<std::string>> sortedNames(
    const std::string& dir, const std::function<bool(int, const struct dirent&)>& keep) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), &::closedir);
  if (!d) return sysFail("open", dir, errno);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const struct dirent* e = ::readdir(d.get());
    if (e == nullptr) {
      if (errno != 0) return sysFail("readdir", dir, errno);
      break;
    }
    if (keep(::dirfd(d.get()), *e)) names.emplace_back(e->d_name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

util::Result<std::vector<std::string>> listFiles(const std::string& dir) {
  auto names = sortedNames(dir, [](int dir_fd, const struct dirent& e) {
    if (e.d_name[0] == '.') return false;
    // The entry's own kind, which the listing itself mostly gives (no status call): a link to a
    // directory is kept and fails later as unreadable.
    if (e.d_type != DT_UNKNOWN) return e.d_type != DT_DIR;
    struct stat st {};
    return ::fstatat(dir_fd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode);
  });
  if (!names) {
    return util::WrapFail(names.error(),
                          fmt::format("runner: reading input dir {}: ", util::Quote(dir)));
  }
  // Every path has the same directory part, so the names sort as their paths would.
  for (std::string& name : *names) name = joinPath(dir, name);
  return names;
}

namespace {

FileStamp stampFrom(const struct stat& st) {
  return FileStamp{st.st_dev, st.st_ino, st.st_size,
                   std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

util::Result<FileStamp> stampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return sysFail("stat", path, errno);
  return stampFrom(st);
}

util::Result<std::string> readFile(const std::string& path, ReadStamps* stamps,
                                   std::uint64_t max_bytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
    if (stamps != nullptr) stamps->missing = err == ENOENT;
    return sysFail("open", path, err);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return sysFail("stat", path, errno);
  if (stamps != nullptr) stamps->opened = stampFrom(st);
  if (S_ISDIR(st.st_mode)) return sysFail("read", path, EISDIR);
  if (!S_ISREG(st.st_mode)) return util::Failf("open {}: not a regular file", path);
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    return util::Failf("{} is {} bytes, more than the {} bytes this run can hold", path, st.st_size,
                       max_bytes);
  }
  std::string data;
  util::ReserveMore(data, static_cast<std::size_t>(st.st_size) + 1);
  data.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2 + 4096);
    ssize_t n = ::read(fd.get(), data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysFail("read", path, errno);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    // Every byte fstat counted has come, and the call asked for one more: the file ends there,
    // so the read that would only confirm it is saved (one system call per input).
    if (used == static_cast<std::size_t>(st.st_size) && used < data.size()) break;
  }
  data.resize(used);
  if (stamps != nullptr) {
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0) return sysFail("stat", path, errno);
    stamps->read = stampFrom(after);
  }
  return data;
}

namespace {

// A name planted again this many times while it is being replaced is left to whoever plants it.
constexpr int kReplaceAttempts = 8;

// Opens a new file under `path`, links not followed. An entry already under the name is removed
// and the file created again, so that a symbolic or hard link planted there is replaced, never
// written through (its target is untouched). The exclusive create comes first: an output's name
// is mostly free, and a failed removal would cost one more look-up in a large directory. -1 with
// errno set on failure; a directory under the name gives EISDIR.
int openReplacing(const std::string& path) {
  for (int attempt = 1;; ++attempt) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    if (attempt == kReplaceAttempts) {
      errno = EEXIST;
      return -1;
    }
  }
}

enum class Open { kTruncate, kReplace };

// Writes `pieces`, one after the other, to `path` (0644 reduced by the umask), naming `shown` in
// messages; the file is truncated or replaced as `how` says. A file that could not be written
// whole is removed, so that no truncated file is left behind.
util::Status writeWhole(const std::string& path, const std::string& shown,
                        std::span<const std::string_view> pieces, Open how) {
  Fd fd(how == Open::kReplace
            ? openReplacing(path)
            : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return sysFail("open", shown, errno);
  auto fail = [&](std::string_view op, int err) {
    ::unlink(path.c_str());
    return sysFail(op, shown, err);
  };
  // The pieces go out together, up to IOV_MAX at a time: a small file is one system call.
  std::vector<iovec> iov;
  iov.reserve(pieces.size());
  for (std::string_view data : pieces) {
    if (!data.empty()) iov.push_back({const_cast<char*>(data.data()), data.size()});
  }
  for (std::size_t first = 0; first < iov.size();) {
    const int count = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
    ssize_t n = ::writev(fd.get(), &iov[first], count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    // Past the pieces written whole, then into the one written in part.
    auto done = static_cast<std::size_t>(n);
    while (first < iov.size() && done >= iov[first].iov_len) done -= iov[first++].iov_len;
    if (done > 0) {
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + done;
      iov[first].iov_len -= done;
    }
  }
  if (int err = fd.Close(); err != 0) return fail("close", err);
  return util::Ok();
}

}  // namespace

util::Status writeFile(const std::string& path, std::string_view data) {
  return writeFile(path, std::span<const std::string_view>(&data, 1));
}

util::Status writeFile(const std::string& path, std::span<const std::string_view> pieces) {
  return writeWhole(path, path, pieces, Open::kTruncate);
}

util::Status replaceFile(const std::string& path, std::span<const std::string_view> pieces) {
  return writeWhole(path, path, pieces, Open::kReplace);
}

util::Status deliverFile(const std::string& path, std::span<const std::string_view> pieces) {
  static std::atomic<unsigned> counter{0};
  const std::string name = baseName(path);
  const std::string tmp = fmt::format("{}.{}.part-{}-{}", path.substr(0, path.size() - name.size()),
                                      name, ::getpid(), counter++);
  // The temporary name is replaced like an output's, and rename replaces the entry under `path`
  // itself: no link planted under either name is written through.
  if (auto st = writeWhole(tmp, path, pieces, Open::kReplace); !st) return st;
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return sysFail("rename", path, err);
  }
  return util::Ok();
}

util::Status makeDirs(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return util::Ok();
    return sysFail("mkdir", dir, ENOTDIR);
  }
  const fs::path parent = fs::path(dir).lexically_normal().parent_path();
  if (!parent.empty() && parent.string() != dir && parent != fs::path(dir).root_path()) {
    if (auto st = makeDirs(parent.string()); !st) return st;
  }
  if (::mkdir(dir.c_str(), 0755) != 0) {
    const int err = errno;
    // Another process may have made it meanwhile.
    if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return util::Ok();
    return sysFail("mkdir", dir, err);
  }
  return util::Ok();
}

}  // namespace corvane::runner
