// The file-system steps of a run: listing the input directory, reading an input whole, saving an
// output whole, and creating directories (moving originals is move_unique.h). Messages name the
// operation and the path ("open in/a.csv: permission denied"), so a run-log line says what went
// wrong where.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace corvane::runner {

// The directory's entries that are not directories (links are not followed, so a link to a
// directory is kept) and whose names do not begin with '.', joined to `dir` and cleaned, in
// ascending byte order. Error: "runner: reading input dir %q: %w".
util::Result<std::vector<std::string>> listFiles(const std::string& dir);

// The names of the entries of `dir` that `keep` takes (given the open directory's descriptor
// and the entry), in ascending byte order; read with readdir, as an inbox may hold many thousand
// files and each process sharing it lists it, again from time to time. Errors: "open %s: %s",
// "readdir %s: %s".
util::Result<std::vector<std::string>> sortedNames(
    const std::string& dir, const std::function<bool(int, const struct dirent&)>& keep);

// What a file looked like: when any part differs between two looks, it was written meanwhile.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// A file's stamps at the start and at the end of reading it, from the open descriptor.
struct ReadStamps {
  FileStamp opened;
  FileStamp read;
  bool missing = false;  // the open found no file under the name
};

// The whole content of `path`, which must be a regular file once links are followed: a
// directory, a named pipe, a socket or a device is refused without blocking on it, and so is a
// file of more than `max_bytes` bytes, before any of it is read ("%s is %d bytes, more than the
// %d bytes this run can hold"). When `stamps` is given it receives the file's stamps at open
// and after the read.
util::Result<std::string> readFile(
    const std::string& path, ReadStamps* stamps = nullptr,
    std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// The stamp of the file `path` names now (links followed). Error: "stat %s: %s".
util::Result<FileStamp> stampOf(const std::string& path);

// Writes `data` to `path`, created or truncated, permission bits 0644 reduced by the umask. A
// file that could not be written whole is removed rather than left truncated.
util::Status writeFile(const std::string& path, std::string_view data);
// writeFile of the pieces one after the other.
util::Status writeFile(const std::string& path, std::span<const std::string_view> pieces);

// Writes `pieces` to a new file under `path`, as writeFile does, except that an entry already
// under the name is removed first and the file is created exclusively, links not followed: an
// output never writes through a symbolic or hard link planted under its name, whose target stays
// as it was. A directory under the name fails with "open %s: is a directory".
util::Status replaceFile(const std::string& path, std::span<const std::string_view> pieces);

// replaceFile of `pieces` under a hidden temporary name beside `path`, renamed to `path` once
// whole: a reader of the directory sees the file complete or not at all, and a link under `path`
// is replaced, not followed. Messages name `path`.
util::Status deliverFile(const std::string& path, std::span<const std::string_view> pieces);

// Creates `dir` and its missing parents with 0755 reduced by the umask; an existing directory
// is fine.
util::Status makeDirs(const std::string& dir);

// `dir` joined with `name`, cleaned of redundant separators and "." elements.
std::string joinPath(const std::string& dir, const std::string& name);

// The last element of `path`.
std::string baseName(const std::string& path);

}  // namespace corvane::runner
