// A watched input directory: which of its files have settled and may be taken. A file is taken
// once it has not changed for the minimum age, measured on the file server's clock from the
// modification time read from the open file (a network client may cache a path's attributes,
// but opening a file fetches them afresh). Candidates come from full scans and, in continuous
// mode, from inotify: close-write, moved-to and create events (a hard link into the directory
// gives only create); an overflowed event queue and each poll interval bring a full rescan, for
// network file systems where inotify does not see other hosts' writes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "hotfolder/name_filter.h"
#include "hotfolder/server_clock.h"
#include "util/error.h"

namespace corvane::hotfolder {

struct InboxOptions {
  std::string dir;                     // the input directory
  std::string clock_file;              // reference file of the server clock (ServerClock)
  NameFilter filter{{}, {}};           // which names to take
  std::chrono::milliseconds min_age{5000};
  std::optional<std::chrono::milliseconds> poll;  // full rescan interval; none: only at start
  bool continuous = true;              // watch with inotify; false: scans only
};

// Not shared between threads: one watch loop owns it.
class Inbox {
 public:
  // Starts watching (continuous mode) and reads the server clock. Errors:
  // "watching %q: %w" and those of ServerClock::Open.
  static util::Result<Inbox> Open(InboxOptions opts);

  Inbox(Inbox&& other) noexcept;
  Inbox& operator=(Inbox&&) = delete;
  ~Inbox();

  // Makes every file of the directory that the filter takes a candidate. Error: that of
  // runner::listFiles.
  util::Status Rescan();

  // Removes the candidates that have settled, at most `at_most` of them (the oldest by
  // modification time), and returns their paths in byte order; settled ones beyond that stay
  // candidates, due at once, younger candidates wait for their time, and files that vanished are
  // dropped. A file left in the directory after being handled (see Leave) is not returned again
  // until it changes.
  util::Result<std::vector<std::string>> TakeReady(
      std::size_t at_most = std::numeric_limits<std::size_t>::max());

  // Blocks until a candidate is due, inotify reports, a poll falls due, `wake_fd` is readable
  // (its data is left for the caller) or `at_most` has passed, then takes in the events.
  util::Status Wait(int wake_fd,
                    std::optional<std::chrono::milliseconds> at_most = std::nullopt);

  // Notes that `paths`, just handled, may still be in the directory (a failed file without an
  // error directory, one that changed while it was read, or one another process holds), so a
  // rescan does not take an unchanged one again.
  void Leave(const std::vector<std::string>& paths);

  // The number of candidates waiting to settle.
  std::size_t Waiting() const { return due_.size(); }

 private:
  using Steady = std::chrono::steady_clock;

  // What a file looked like when it was last seen; a change of any part is a change.
  struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const Identity&) const = default;
  };

  Inbox(InboxOptions opts, ServerClock clock, int inotify_fd)
      : opts_(std::move(opts)), clock_(std::move(clock)), inotify_fd_(inotify_fd) {}

  // A file waiting to settle: when to look at it next, and how it looked when first seen
  // unchanged (a file stamped in the future settles by not changing for the minimum age).
  struct Candidate {
    Steady::time_point due;
    std::optional<Identity> seen;
    Steady::time_point seen_at{};
  };

  void addCandidate(const std::string& name);
  util::Status readEvents();

  InboxOptions opts_;
  ServerClock clock_;
  int inotify_fd_ = -1;
  std::unordered_map<std::string, Candidate> due_;  // by name
  // Files handled and left in the directory, as they were then.
  std::unordered_map<std::string, Identity> left_;
  Steady::time_point next_poll_{};
};

}  // namespace corvane::hotfolder
