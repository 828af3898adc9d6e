// Errno texts through std::generic_category, which is thread-safe where strerror is not.
// Tested by tests/util/posix_error_test.cc.
#include "util/posix_error.h"

#include <fmt/format.h>

#include <system_error>

namespace corvane::util {

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string ErrnoReason(int err) {
  std::string reason = ErrnoText(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  return reason;
}

Error PosixError(std::string_view op, std::string_view path, int err) {
  return Error(fmt::format("{} {}: {}", op, path, ErrnoReason(err)));
}

}  // namespace corvane::util
