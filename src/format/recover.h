// The one fault boundary of the libraries that may throw (the workbook and PDF layers, reading
// and writing): a malformed document must never take the process down, so anything thrown while
// one document is read or written (the library's own exceptions, std::bad_alloc, a bounds-checked
// access in our code) becomes an ordinary error here, once.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "util/error.h"

namespace corvane::format {

// Runs `body` (returning a util::Result or util::Status) and returns its result, or, when it
// throws, the error `prefix` followed by the exception's description (`unknown` for a thrown
// value that is no std::exception).
template <class Body>
auto Recover(std::string_view prefix, Body&& body,
             std::string_view unknown = "unknown exception") -> decltype(body()) {
  using R = decltype(body());
  try {
    return body();
  } catch (const std::exception& e) {
    return R(util::Fail(std::string(prefix) + e.what()));
  } catch (...) {
    return R(util::Fail(std::string(prefix) + std::string(unknown)));
  }
}

}  // namespace corvane::format
