# What `cmake --install` puts where (under CMAKE_INSTALL_PREFIX), and the files it needs built:
#   bin/corvane
#   share/man/man1, man5                       docs/man/*.scd, by scdoc, gzip-compressed
#   share/bash-completion/completions/corvane  dist/completions/corvane.bash
#   share/zsh/vendor-completions/_corvane      dist/completions/_corvane
#   share/corvane/examples/, spec.schema.json  examples/, docs/spec.schema.json (once it exists)
#   share/doc/corvane/copyright, changelog.gz  dist/debian/
# The man pages and changelog.gz are built by the target corvane_docs; build it (and corvane)
# before installing: installing builds nothing by itself (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY), so
# that it never waits for the test programs.
include(GNUInstallDirs)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

find_program(SCDOC scdoc)
find_program(GZIP gzip REQUIRED)
set(docs_dir ${PROJECT_BINARY_DIR}/docs)
set(docs_outputs "")

# Every docs/man/<name>.<section>.scd becomes <name>.<section>.gz: a new page needs no edit here.
file(GLOB man_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.scd)
if(SCDOC)
  foreach(src ${man_sources})
    get_filename_component(page ${src} NAME_WLE)  # corvane-run.1
    string(REGEX MATCH "[0-9]$" section ${page})
    set(out ${docs_dir}/man${section}/${page}.gz)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${docs_dir}/man${section}
      COMMAND sh -c "'${SCDOC}' < '${src}' | '${GZIP}' -9n > '${out}'"
      DEPENDS ${src}
      VERBATIM)
    list(APPEND docs_outputs ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
else()
  message(STATUS "scdoc not found: no man pages (scripts/install-deps.sh docs installs it)")
endif()

set(changelog ${docs_dir}/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${docs_dir}
  COMMAND sh -c "'${GZIP}' -9n < '${PROJECT_SOURCE_DIR}/dist/debian/changelog' > '${changelog}'"
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/debian/changelog
  VERBATIM)
list(APPEND docs_outputs ${changelog})
add_custom_target(corvane_docs DEPENDS ${docs_outputs})

install(TARGETS corvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/completions/corvane.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME corvane)
install(FILES ${PROJECT_SOURCE_DIR}/dist/completions/_corvane
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
# The examples' helper scripts stay runnable where they are installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/corvane/examples
        PATTERN "*.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                   WORLD_READ WORLD_EXECUTE)
install(FILES ${PROJECT_SOURCE_DIR}/docs/spec.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/corvane OPTIONAL)
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright ${changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
