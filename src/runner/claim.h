// Claims on input files, so that any number of processes, on one host or on several hosts
// sharing the directories over NFSv4, can work on one input directory and each file is handled
// by exactly one of them.
//
// A claim is an exclusive lock on one byte of the lock file ".corvane-claims/names.lock" inside
// the input directory, the byte at the offset that the input's name hashes to. Why it holds:
//  - The lock decides. It is an open-file-description lock (F_OFD_SETLK): exclusive between
//    separate opens of the file, in one process or in several; on NFSv4 the client sends it to
//    the server as a byte-range lock, which the server grants to one owner only. An exclusive
//    lock on NFS needs a file open for writing, which the lock file is (the input itself is never
//    locked: it may be read-only, and its producer may hold it open).
//  - The lock file is never removed, so every claimer locks the same file; a claim costs an open,
//    a lock and a close, and no file is made or removed per input.
//  - Names are hashed into 2^40 offsets with a fixed hash (64-bit FNV-1a), the same on every host
//    and in every build. Two names that hash alike only keep each other out while one of them is
//    held: the other stays in the input directory for a later pass, never handled twice.
//  - A claim is taken before the input is opened, and the input is looked for again once the
//    claim is held: a file another process has finished with is gone by then (or is a new file
//    of the same name, which is rightly handled anew).
//  - No claim outlives its holder: the kernel drops the locks of a process that ends in any way,
//    SIGKILL included, and an NFSv4 server drops those of a client that stops renewing its lease
//    (a crashed host) when that lease expires. No lease of our own is kept, so no clock enters
//    the claim.
// Within one process a name is never handed to two workers at once; the claim keeps other
// processes out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace corvane::runner {

// A held claim; moving it hands the claim over. Release (or the destructor) drops the lock. Not to
// be shared between threads.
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
  explicit Claim(int fd) : fd_(fd) {}

  int fd_ = -1;
};

// The claims directory of one input directory. Read-only once opened: workers may share it.
class ClaimDir {
 public:
  // The hidden directory's name inside the input directory; listings skip it as hidden.
  static constexpr std::string_view kName = ".corvane-claims";

  // The lock file's name inside the claims directory.
  static constexpr std::string_view kLockFile = "names.lock";

  // Creates the claims directory inside `input_dir` and its lock file when missing (0755 and
  // 0644 reduced by the umask); `input_dir` itself must exist. Error: "creating %q: %w" naming
  // the directory or the file.
  static util::Result<ClaimDir> Open(const std::string& input_dir);

  // Claims the input file `name` (a name in the input directory, no separator). Returns no
  // claim when another holder has it. Errors name the input ("claiming %q: %w").
  util::Result<std::optional<Claim>> TryClaim(std::string_view name) const;

  const std::string& Path() const { return dir_; }

 private:
  ClaimDir(std::string dir, std::string lock_file)
      : dir_(std::move(dir)), lock_file_(std::move(lock_file)) {}
  std::string dir_;
  std::string lock_file_;
};

}  // namespace corvane::runner
