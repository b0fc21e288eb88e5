# Install helpers for the subdirectories. Manual pages and Debian's documentation files go
# out gzip'd (man finds them either way; Debian requires it) and carry the project's version,
# so the version is written in one place: the project() call.

if(NOT WIN32)
  find_program(QUENNET_GZIP gzip REQUIRED)
endif()

# quennet_gzip(<input> <output>): <output> is <input> compressed reproducibly (no name, no time).
function(quennet_gzip input output)
  execute_process(COMMAND ${QUENNET_GZIP} -9 -n -c INPUT_FILE ${input} OUTPUT_FILE ${output}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${input}: ${failed}")
  endif()
endfunction()

# quennet_install_manual(<page> COMPONENT <component>): a hand-written manual page whose .TH line
# names "quennet X.Y.Z", installed with the project's version in that place.
function(quennet_install_manual page)
  cmake_parse_arguments(arg "" "COMPONENT" "" ${ARGN})
  get_filename_component(source ${page} ABSOLUTE)
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[0-9]+$" section ${name})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "^(\\.TH [^\n]*)\"quennet [^\"]*\"" "\\1\"quennet ${PROJECT_VERSION}\"" stamped "${text}")
  if(stamped STREQUAL text AND NOT text MATCHES "^\\.TH [^\n]*\"quennet ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "${page}: the .TH line names no \"quennet VERSION\"")
  endif()
  set(staged ${CMAKE_CURRENT_BINARY_DIR}/man/${name})
  file(WRITE ${staged} "${stamped}")
  quennet_gzip(${staged} ${staged}.gz)
  install(FILES ${staged}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${arg_COMPONENT})
endfunction()
