// Which file names of the input directory a watch takes: names matching an --include pattern
// (any name when none is given) and no --exclude pattern. Without --exclude, names of files that
// are plainly still being written are left alone: *.part, *.tmp, *.crdownload and *~.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::hotfolder {

class NameFilter {
 public:
  // Shell patterns (fnmatch: *, ?, [...]) matched against the whole name; a leading point must
  // be matched explicitly, though hidden names are never taken anyway.
  NameFilter(std::vector<std::string> includes, std::vector<std::string> excludes);

  // Whether a file named `name` (no directory) is to be taken. Read-only: safe to share.
  bool Takes(std::string_view name) const;

  // The patterns excluded when no --exclude is given.
  static const std::vector<std::string>& DefaultExcludes();

 private:
  std::vector<std::string> includes_;
  std::vector<std::string> excludes_;
};

}  // namespace corvane::hotfolder
