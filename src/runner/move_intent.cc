// Move records: written and flushed to the disk before the copy they describe is begun, so that
// no copy exists without its whole record. A record is read only by a holder of its source's
// claim, which its writer holds until the move is over: a record cut short by a kill is never
// mistaken for one being written.
//
// Tested by tests/runner/finish_moves_test.cc.
#include "runner/move_intent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "util/posix_error.h"

namespace corvane::runner {
namespace {

constexpr std::size_t kFields = 7;

template <typename T>
bool parseNumber(std::string_view text, T& into) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), into);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

util::Result<std::string> recordMoveIntent(const std::string& dir, std::string_view copy_name,
                                           const MoveIntent& intent) {
  const std::string records = joinPath(dir, std::string(kMoveIntentDir));
  if (::mkdir(records.c_str(), 0755) != 0 && errno != EEXIST) {
    return util::Fail(util::PosixError("open", intent.destination, errno));
  }
  std::string text;
  for (std::string_view field :
       {std::string_view(intent.source), std::string_view(intent.destination),
        std::string_view(intent.sha256)}) {
    text.append(field);
    text.push_back('\0');
  }
  for (std::int64_t n : {std::int64_t(intent.stamp.dev), std::int64_t(intent.stamp.ino),
                         std::int64_t(intent.stamp.size), intent.stamp.mtime_ns}) {
    text.append(std::to_string(n));
    text.push_back('\0');
  }
  const std::string path = joinPath(records, std::string(copy_name));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return util::Fail(util::PosixError("open", intent.destination, errno));
  int err = 0;
  if (const ssize_t n = ::write(fd, text.data(), text.size()); n < 0) {
    err = errno;
  } else if (static_cast<std::size_t>(n) != text.size()) {
    err = ENOSPC;
  } else if (::fsync(fd) != 0) {
    err = errno;
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(path.c_str());
    return util::Fail(util::PosixError("write", intent.destination, err));
  }
  return path;
}

util::Result<MoveIntent> readMoveIntent(const std::string& path) {
  auto text = readFile(path);
  if (!text) return util::Fail(text.error());
  std::vector<std::string_view> fields;
  std::string_view rest = *text;
  for (std::size_t end; (end = rest.find('\0')) != std::string_view::npos;) {
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  MoveIntent intent;
  std::int64_t dev = 0, ino = 0, size = 0;
  if (fields.size() != kFields || !rest.empty() || !parseNumber(fields[3], dev) ||
      !parseNumber(fields[4], ino) || !parseNumber(fields[5], size) ||
      !parseNumber(fields[6], intent.stamp.mtime_ns)) {
    return util::Failf("{}: not a move record", path);
  }
  intent.source = fields[0];
  intent.destination = fields[1];
  intent.sha256 = fields[2];
  intent.stamp.dev = static_cast<dev_t>(dev);
  intent.stamp.ino = static_cast<ino_t>(ino);
  intent.stamp.size = static_cast<off_t>(size);
  return intent;
}

}  // namespace corvane::runner
