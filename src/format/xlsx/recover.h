// The fault boundary around the workbook layer: a malformed package must never take the
// process down, so anything thrown while a workbook is read or written (our code's
// std::bad_alloc, a length_error, anything else) becomes an ordinary error here, once.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include "util/error.h"

namespace corvane::format::xlsx {

// Runs `body` (returning util::Result<T>) and returns its result, or, when it throws, the
// error `prefix` followed by the exception's description ("unknown exception" for a value
// that is no std::exception).
template <class Body>
auto Recover(std::string_view prefix, Body&& body) -> decltype(body()) {
  using R = decltype(body());
  try {
    return body();
  } catch (const std::exception& e) {
    return R(util::Fail(std::string(prefix) + e.what()));
  } catch (...) {
    return R(util::Fail(std::string(prefix) + "unknown exception"));
  }
}

}  // namespace corvane::format::xlsx
