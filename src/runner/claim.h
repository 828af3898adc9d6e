// Claims on input files, so that any number of processes, on one host or on several hosts
// sharing the directories over NFSv4, can work on one input directory and each file is handled
// by exactly one of them.
//
// A claim is an exclusive advisory lock (flock) on a claim file named like the input, in the
// hidden directory ".corvane-claims" inside the input directory. Why it holds:
//  - The lock decides. Locally flock is exclusive between open file descriptions; on NFSv4 the
//    client turns it into a whole-file POSIX lock that the server grants to one owner only. An
//    exclusive lock on NFS needs a file open for writing, which the claim file is (the input
//    itself is never locked: it may be read-only, and its producer may hold it open).
//  - A holder removes its claim file, while still holding the lock, once the input has been
//    archived, moved to the error directory or given up. Someone who opened the claim file just
//    before that removal may get the lock on the removed file afterwards, so after locking the
//    claimer checks that the path still names the file it locked (same device and inode) and
//    starts again when it does not. Two holders of one claim at once are thus impossible.
//  - A claim is taken before the input is opened, and the input is looked for again once the
//    claim is held: a file another process has finished with is gone by then (or is a new file
//    of the same name, which is rightly handled anew).
//  - No claim outlives its holder: the kernel drops the locks of a process that ends in any way,
//    SIGKILL included, and an NFSv4 server drops those of a client that stops renewing its lease
//    (a crashed host) when that lease expires. The claim file left behind is simply locked
//    again by the next claimer. No lease of our own is kept, so no clock enters the claim.
// Within one process a name is never handed to two workers at once; the claim keeps other
// processes out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace corvane::runner {

// A held claim; moving it hands the claim over. Release (or the destructor) removes the claim
// file and drops the lock. Not to be shared between threads.
class Claim {
 public:
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  Claim(Claim&& other) noexcept;
  Claim& operator=(Claim&& other) noexcept;
  ~Claim() { Release(); }

  void Release();

 private:
  friend class ClaimDir;
  Claim(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::string path_;
  int fd_ = -1;
};

// The claims directory of one input directory. Read-only once opened: workers may share it.
class ClaimDir {
 public:
  // The hidden directory's name inside the input directory; listings skip it as hidden.
  static constexpr std::string_view kName = ".corvane-claims";

  // Creates the claims directory inside `input_dir` when missing (0755 reduced by the umask);
  // `input_dir` itself must exist. Error: "creating %q: %w" naming the claims directory.
  static util::Result<ClaimDir> Open(const std::string& input_dir);

  // Claims the input file `name` (a name in the input directory, no separator). Returns no
  // claim when another holder has it. Errors name the claim file ("claiming %q: %w").
  util::Result<std::optional<Claim>> TryClaim(std::string_view name) const;

  const std::string& Path() const { return dir_; }

 private:
  explicit ClaimDir(std::string dir) : dir_(std::move(dir)) {}
  std::string dir_;
};

}  // namespace corvane::runner
