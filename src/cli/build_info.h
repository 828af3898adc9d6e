// What this build of corvane is: its version and the libraries it was built with. Defined in a file
// the build writes (cmake/build_info.cmake), so the version has one source: the project version in
// CMakeLists.txt, plus the git description when built from a checkout.
#pragma once

#include <span>
#include <string_view>

namespace corvane::cli {

struct BuiltWith {
  std::string_view name;
  std::string_view version;
  std::string_view role;  // what corvane uses it for, e.g. "PDF reading"
};

// "0.1" from a source tree without git; "0.1+<git describe>" from a checkout, e.g.
// "0.1+87eb533" or "0.1+87eb533-dirty".
std::string_view Version();

std::span<const BuiltWith> Libraries();

}  // namespace corvane::cli
