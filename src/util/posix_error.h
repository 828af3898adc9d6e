// Messages of failed system calls, worded in one place: "open /data/in.csv: no such file or
// directory".
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace corvane::util {

// The C library's description of the errno value `err`, worded as the library words it
// ("No such file or directory").
std::string ErrnoText(int err);

// ErrnoText with its first letter in lower case, as every other message of the program is
// written ("no such file or directory"): the reason in a message that names no path, or names it
// elsewhere than PosixError puts it.
std::string ErrnoReason(int err);

// The error "`op` `path`: reason" for a system call `op` that failed on `path` with errno `err`,
// the reason being ErrnoReason's: PosixError("open", "in/a.csv", ENOENT) reads "open in/a.csv:
// no such file or directory".
Error PosixError(std::string_view op, std::string_view path, int err);

}  // namespace corvane::util
