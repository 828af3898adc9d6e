// Errors as values. An Error holds its whole message, outermost context first, and keeps the
// error it wraps as its cause, so "spec: invalid JSON: <decoder text>" still knows the decoder
// text. Every fallible function returns Result<T> (or Status) instead of printing or throwing.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <utility>

namespace corvane::util {

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  // The full message, read from the outermost context inwards.
  const std::string& message() const { return message_; }

  // The wrapped inner error, or nullptr when this error was made from a plain message.
  const Error* cause() const { return cause_.get(); }

  // A new error whose message is `prefix` followed by this message; this error becomes its cause.
  // Callers pass their context with its separator, e.g. Wrap("spec: invalid JSON: ").
  Error Wrap(std::string_view prefix) const;

  // A new error whose message is this message followed by `suffix`; this error becomes its cause.
  Error Append(std::string_view suffix) const;

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = tl::expected<T, Error>;
using Status = tl::expected<void, Error>;

// Shorthands for the failing side of a Result: `return Fail("csv: no columns to write");`
inline tl::unexpected<Error> Fail(std::string message) {
  return tl::unexpected<Error>(Error(std::move(message)));
}
inline tl::unexpected<Error> Fail(Error error) { return tl::unexpected<Error>(std::move(error)); }

template <class... Args>
tl::unexpected<Error> Failf(fmt::format_string<Args...> format, Args&&... args) {
  return Fail(fmt::format(format, std::forward<Args>(args)...));
}

// The failure `inner` with `prefix` in front: `return WrapFail(r.error(), "engine: ");`
inline tl::unexpected<Error> WrapFail(const Error& inner, std::string_view prefix) {
  return tl::unexpected<Error>(inner.Wrap(prefix));
}

// Success for a Status.
inline Status Ok() { return {}; }

}  // namespace corvane::util
