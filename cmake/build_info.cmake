# Script mode: writes OUT, the C++ file behind src/cli/build_info.h. VERSION is the project
# version, LIBRARIES a list of name|version|role entries; SOURCE_DIR is asked for its git
# description, which is appended when there is one. OUT is rewritten only when its text changes,
# so a build without a new commit or edit recompiles nothing.
set(version "${VERSION}")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} describe --tags --always --dirty
                  OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND described)
    set(version "${VERSION}+${described}")
  endif()
endif()

set(entries "")
foreach(lib ${LIBRARIES})
  string(REPLACE "|" ";" parts "${lib}")
  list(GET parts 0 name)
  list(GET parts 1 lib_version)
  list(GET parts 2 role)
  string(APPEND entries "    {\"${name}\", \"${lib_version}\", \"${role}\"},\n")
endforeach()

set(text "// Generated at build time by cmake/build_info.cmake; do not edit.
#include \"cli/build_info.h\"

namespace corvane::cli {

namespace {
constexpr BuiltWith kLibraries[] = {
${entries}};
}  // namespace

std::string_view Version() { return \"${version}\"; }

std::span<const BuiltWith> Libraries() { return kLibraries; }

}  // namespace corvane::cli
")
set(current "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" current)
endif()
if(NOT current STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
