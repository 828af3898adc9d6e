// The watch's view of its input directory: candidates by name, each looked at when it may have
// settled. Looking opens the file and reads its attributes from the descriptor; a file is
// settled when its modification time is at least the minimum age behind the server's clock, or
// when it has looked the same for the minimum age (for files stamped in the future). A file not
// yet settled is looked at again exactly when it would be, so it is taken within a few
// milliseconds of settling.
//
// Tested by tests/hotfolder/inbox_test.cc.
#include "hotfolder/inbox.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>
#include <unordered_set>

#include "runner/fileio.h"
#include "util/posix_error.h"
#include "util/quote.h"

namespace corvane::hotfolder {
namespace {

constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR;

}  // namespace

util::Result<Inbox> Inbox::Open(InboxOptions opts) {
  auto clock = ServerClock::Open(opts.clock_file);
  if (!clock) return util::Fail(clock.error());
  int fd = -1;
  if (opts.continuous) {
    fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, opts.dir.c_str(), kEvents) < 0) {
      const int err = errno;
      if (fd >= 0) ::close(fd);
      return util::Failf("watching {}: inotify: {}", util::Quote(opts.dir), util::ErrnoReason(err));
    }
  }
  Inbox inbox(std::move(opts), std::move(*clock), fd);
  if (inbox.opts_.poll) inbox.next_poll_ = Steady::now() + *inbox.opts_.poll;
  return inbox;
}

Inbox::Inbox(Inbox&& other) noexcept
    : opts_(std::move(other.opts_)), clock_(std::move(other.clock_)),
      inotify_fd_(other.inotify_fd_), due_(std::move(other.due_)),
      left_(std::move(other.left_)), next_poll_(other.next_poll_) {
  other.inotify_fd_ = -1;
}

Inbox::~Inbox() {
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
}

void Inbox::addCandidate(const std::string& name) {
  // Looked at soon; what was seen of it so far still counts.
  due_[name].due = Steady::now();
}

util::Status Inbox::Rescan() {
  auto paths = runner::listFiles(opts_.dir);
  if (!paths) return util::Fail(paths.error());
  std::unordered_set<std::string> present;
  for (const std::string& path : *paths) {
    std::string name = runner::baseName(path);
    if (!opts_.filter.Takes(name)) continue;
    if (due_.find(name) == due_.end()) addCandidate(name);
    present.insert(std::move(name));
  }
  std::erase_if(left_, [&](const auto& entry) { return present.count(entry.first) == 0; });
  return util::Ok();
}

util::Result<std::vector<std::string>> Inbox::TakeReady(std::size_t at_most) {
  if (auto st = clock_.Sync(); !st) return util::Fail(st.error());
  const ServerClock::TimePoint server_now = clock_.Now();
  const Steady::time_point now = Steady::now();
  // The settled candidates, each with its modification time: when there are more than a pass
  // may take, the oldest go first, so that a steady flow of new files cannot hold one back.
  struct Settled {
    std::int64_t mtime_ns;
    std::string path;
    decltype(due_)::iterator it;
  };
  std::vector<Settled> settled;
  for (auto it = due_.begin(); it != due_.end();) {
    Candidate& c = it->second;
    if (c.due > now) {
      ++it;
      continue;
    }
    const std::string path = runner::joinPath(opts_.dir, it->first);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const bool seen = fd >= 0 && ::fstat(fd, &st) == 0;
    const int err = seen ? 0 : errno;
    if (fd >= 0) ::close(fd);
    if (!seen) {
      // Gone: dropped. Unreadable: handed on, so that the pipeline reports why.
      if (err == ENOENT) {
        it = due_.erase(it);
      } else {
        settled.push_back({0, path, it++});
      }
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      it = due_.erase(it);
      continue;
    }
    const Identity id{st.st_dev, st.st_ino, st.st_size,
                      std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
    if (auto left = left_.find(it->first); left != left_.end()) {
      if (left->second == id) {
        it = due_.erase(it);
        continue;
      }
      left_.erase(left);
    }
    const ServerClock::TimePoint mtime(std::chrono::duration_cast<ServerClock::TimePoint::duration>(
        std::chrono::nanoseconds(id.mtime_ns)));
    const auto age = server_now - mtime;
    if (!c.seen || !(*c.seen == id)) {
      c.seen = id;
      c.seen_at = now;
    }
    const auto unchanged_for = now - c.seen_at;
    if (age >= opts_.min_age || unchanged_for >= opts_.min_age) {
      settled.push_back({id.mtime_ns, path, it++});
      continue;
    }
    // Looked at again when its modification time is old enough, or at the latest when it has
    // looked the same for the minimum age.
    const auto wait = std::min<Steady::duration>(opts_.min_age - age, opts_.min_age - unchanged_for);
    c.due = now + wait;
    ++it;
  }
  if (settled.size() > at_most) {
    const auto first = settled.begin() + static_cast<std::ptrdiff_t>(at_most);
    std::nth_element(settled.begin(), first, settled.end(), [](const Settled& a, const Settled& b) {
      return std::tie(a.mtime_ns, a.path) < std::tie(b.mtime_ns, b.path);
    });
    // The rest stay candidates, due at once: the next pass takes them.
    for (auto s = first; s != settled.end(); ++s) s->it->second.due = now;
    settled.erase(first, settled.end());
  }
  std::vector<std::string> ready;
  ready.reserve(settled.size());
  for (Settled& s : settled) {
    due_.erase(s.it);
    ready.push_back(std::move(s.path));
  }
  std::sort(ready.begin(), ready.end());
  return ready;
}

util::Status Inbox::readEvents() {
  alignas(inotify_event) char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(inotify_fd_, buf, sizeof buf);
    if (n < 0) {
      const int err = errno;
      if (err == EINTR) continue;
      if (err == EAGAIN) return util::Ok();
      return util::Failf("watching {}: inotify: {}", util::Quote(opts_.dir),
                         util::ErrnoReason(err));
    }
    bool rescan = false;
    for (ssize_t off = 0; off < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
      off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      if ((ev->mask & IN_Q_OVERFLOW) != 0) rescan = true;
      if (ev->len == 0 || (ev->mask & IN_ISDIR) != 0) continue;
      const std::string name(ev->name);
      if (opts_.filter.Takes(name)) addCandidate(name);
    }
    // Events were lost: only a full listing says what is there.
    if (rescan) {
      if (auto st = Rescan(); !st) return st;
    }
  }
}

util::Status Inbox::Wait(int wake_fd, std::optional<std::chrono::milliseconds> at_most) {
  const Steady::time_point now = Steady::now();
  std::optional<Steady::time_point> until;
  if (at_most) until = now + *at_most;
  for (const auto& [name, c] : due_) {
    if (!until || c.due < *until) until = c.due;
  }
  if (opts_.poll && (!until || next_poll_ < *until)) until = next_poll_;
  int timeout_ms = -1;
  if (until) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
    timeout_ms = static_cast<int>(std::clamp<std::int64_t>(wait, 0, 24 * 3600 * 1000));
  }
  pollfd fds[2] = {{wake_fd, POLLIN, 0}, {inotify_fd_, POLLIN, 0}};
  const nfds_t count = inotify_fd_ >= 0 ? 2 : 1;
  if (::poll(fds, count, timeout_ms) < 0 && errno != EINTR) {
    const int err = errno;
    return util::Failf("watching {}: poll: {}", util::Quote(opts_.dir), util::ErrnoReason(err));
  }
  if (inotify_fd_ >= 0) {
    if (auto st = readEvents(); !st) return st;
  }
  if (opts_.poll && Steady::now() >= next_poll_) {
    next_poll_ = Steady::now() + *opts_.poll;
    return Rescan();
  }
  return util::Ok();
}

void Inbox::Leave(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    struct stat st {};
    const std::string name = runner::baseName(path);
    if (::stat(path.c_str(), &st) != 0) {
      left_.erase(name);
      continue;
    }
    left_[name] = Identity{st.st_dev, st.st_ino, st.st_size,
                           std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
  }
}

}  // namespace corvane::hotfolder
