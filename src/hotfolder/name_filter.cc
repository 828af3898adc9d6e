// Name filtering for watched input directories, by fnmatch(3) with FNM_PERIOD.
//
// Tested by tests/hotfolder/name_filter_test.cc.
#include "hotfolder/name_filter.h"

#include <fnmatch.h>

namespace corvane::hotfolder {
namespace {

// An empty list matches nothing, so Takes has to test for empty includes itself.
bool anyMatches(const std::vector<std::string>& patterns, const std::string& name) {
  for (const std::string& p : patterns) {
    if (::fnmatch(p.c_str(), name.c_str(), FNM_PERIOD) == 0) return true;
  }
  return false;
}

}  // namespace

const std::vector<std::string>& NameFilter::DefaultExcludes() {
  static const std::vector<std::string> defaults = {"*.part", "*.tmp", "*.crdownload", "*~"};
  return defaults;
}

// An empty exclude list means the defaults, and a given one replaces them: with only "*.bak"
// excluded, "a.tmp" is taken.
NameFilter::NameFilter(std::vector<std::string> includes, std::vector<std::string> excludes)
    : includes_(std::move(includes)),
      excludes_(excludes.empty() ? DefaultExcludes() : std::move(excludes)) {}

bool NameFilter::Takes(std::string_view name) const {
  if (name.empty() || name[0] == '.') return false;
  // fnmatch needs a terminated string, which a view does not promise.
  const std::string n(name);
  if (!includes_.empty() && !anyMatches(includes_, n)) return false;
  // Excludes win over includes: a name matching both is refused.
  return !anyMatches(excludes_, n);
}

}  // namespace corvane::hotfolder
