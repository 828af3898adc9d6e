# corvane_library(<target> SOURCES <files...> DEPS <libs...> [PRIVATE_DEPS <libs...>]): a static
# library of the given sources, or a header-only one while it has none.
function(corvane_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# corvane_module(<name> DEPS <libs...>): the static library corvane_<name> from every .cc under
# src/<name>/ (subfolders included).
function(corvane_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cc)
  corvane_library(corvane_${name} SOURCES ${srcs} DEPS ${ARG_DEPS})
endfunction()

# corvane_split_by_include(<files> <regex> <with-var> <without-var>): sorts source files by whether
# one of their #include lines matches <regex>. Read when CMake configures: a file that gains such
# an include later moves once CMake runs again (adding or removing any file makes it run).
function(corvane_split_by_include files regex with_var without_var)
  set(with "")
  set(without "")
  foreach(f ${files})
    file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]+\"${regex}")
    if(hits)
      list(APPEND with ${f})
    else()
      list(APPEND without ${f})
    endif()
  endforeach()
  set(${with_var} ${with} PARENT_SCOPE)
  set(${without_var} ${without} PARENT_SCOPE)
endfunction()

# Test programs with tests that run threads are labelled `concurrency`; the ThreadSanitizer build
# builds and runs only those (the target concurrency_tests builds them all).
add_custom_target(concurrency_tests)

# corvane_tests(<dir> DEPS <libs...> [THREADED <files...>] [USES_BINARY] [LABEL <label>]): the
# GoogleTest program <dir>_test (slashes become underscores) from every *_test.cc directly inside
# tests/<dir>/, its tests labelled <label> when one is given. The files named after THREADED hold
# tests that run threads: they build into <dir>_concurrency_test instead, labelled `concurrency`.
# USES_BINARY: the tests run the built corvane program, whose path they get as CORVANE_BINARY.
function(corvane_tests dir)
  cmake_parse_arguments(ARG "USES_BINARY" "LABEL" "DEPS;THREADED" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*_test.cc)
  set(threaded "")
  foreach(name ${ARG_THREADED})
    set(f ${PROJECT_SOURCE_DIR}/tests/${dir}/${name})
    if(NOT f IN_LIST srcs)
      message(FATAL_ERROR "corvane_tests(${dir}): THREADED file ${name} is not a test file there")
    endif()
    list(REMOVE_ITEM srcs ${f})
    list(APPEND threaded ${f})
  endforeach()
  string(REPLACE "/" "_" prefix "${dir}")
  set(opts DEPS ${ARG_DEPS})
  if(ARG_USES_BINARY)
    list(APPEND opts USES_BINARY)
  endif()
  if(srcs)
    corvane_test_program(${prefix}_test SOURCES ${srcs} ${opts} LABELS ${ARG_LABEL})
  endif()
  if(threaded)
    corvane_test_program(${prefix}_concurrency_test SOURCES ${threaded} ${opts} LABELS concurrency)
    add_dependencies(concurrency_tests ${prefix}_concurrency_test)
  endif()
endfunction()

function(corvane_test_program exe)
  cmake_parse_arguments(ARG "USES_BINARY" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${exe} ${ARG_SOURCES})
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${exe} PRIVATE CORVANE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  if(ARG_USES_BINARY)
    target_compile_definitions(${exe} PRIVATE CORVANE_BINARY="$<TARGET_FILE:corvane>")
    add_dependencies(${exe} corvane)
  endif()
  set(props TIMEOUT 600)
  if(ARG_LABELS)
    list(APPEND props LABELS ${ARG_LABELS})
  endif()
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
