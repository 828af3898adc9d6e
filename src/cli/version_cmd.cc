// Tested by tests/cli/main_test.cc.
#include "cli/version_cmd.h"

#include "cli/build_info.h"

namespace corvane::cli {

// Lists the libraries in the order Libraries() yields them; if there are none, only the version
// line appears and the status is still success.
util::Status versionCmd(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
  out << "corvane " << Version() << '\n';
  for (const BuiltWith& lib : Libraries()) {
    out << lib.name << ' ' << lib.version << " (" << lib.role << ")\n";
  }
  return util::Ok();
}

}  // namespace corvane::cli
