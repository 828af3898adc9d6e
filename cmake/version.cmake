# corvane_build_info(<target>): adds to <target> the file behind src/cli/build_info.h, written at
# every build (cmake/build_info.cmake) so the git description is never stale. The library versions
# are those of the Debian packages built against, read when CMake configures.
function(corvane_debian_version var package)
  set(version "unknown")
  find_program(DPKG_QUERY dpkg-query)
  if(DPKG_QUERY)
    execute_process(COMMAND ${DPKG_QUERY} -W -f=\${Version} ${package}
                    OUTPUT_VARIABLE full RESULT_VARIABLE failed ERROR_QUIET)
    # Upstream part only: no epoch, Debian revision or repack suffix.
    if(NOT failed AND full MATCHES "^([0-9]+:)?([0-9]+(\\.[0-9]+)*)")
      set(version "${CMAKE_MATCH_2}")
    endif()
  endif()
  set(${var} ${version} PARENT_SCOPE)
endfunction()

function(corvane_build_info target)
  set(libraries "")
  foreach(entry
      "poppler|libpoppler-private-dev|PDF reading"
      "cairo|libcairo2-dev|PDF writing"
      "libzip|libzip-dev|workbook packages"
      "expat|libexpat1-dev|workbook reading"
      "zlib|zlib1g-dev|compression"
      "re2|libre2-dev|regular expressions")
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 package)
    list(GET parts 2 role)
    corvane_debian_version(version ${package})
    list(APPEND libraries "${name}|${version}|${role}")
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/build_info.cc)
  add_custom_target(${target}_build_info
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DVERSION=${PROJECT_VERSION}
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR} "-DLIBRARIES=${libraries}"
            -P ${PROJECT_SOURCE_DIR}/cmake/build_info.cmake
    BYPRODUCTS ${out}
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  add_dependencies(${target} ${target}_build_info)
endfunction()
