# corvane_embed(<target> <namespace> <symbol-prefix> FILES f1 f2 ...)
# Turns files of the source tree into a generated .cc that defines, for each file,
#   extern const std::string_view <prefix>_<sanitized file name>;
# and a table `<prefix>Files` of {name, bytes}. The files stay in the tree; the bytes are
# regenerated whenever one changes.
function(corvane_embed target ns prefix)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cc)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DNS=${ns} -DPREFIX=${prefix} "-DFILES=${ARG_FILES}"
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${ARG_FILES} ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
