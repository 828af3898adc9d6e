// Mistakes of the program itself, never of its input: filing two entries under one name in a
// registry, for one. They stop the program carrying their message, and the library prints
// nothing itself.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace corvane::util {

// Throws std::logic_error carrying `message`. Nothing below the entry point catches it (the
// library fault boundaries are never around registration code), so the program stops and the
// runtime shows the message; a test can catch it.
[[noreturn]] inline void ProgrammingError(std::string message) {
  throw std::logic_error(std::move(message));
}

}  // namespace corvane::util
