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

# The manual pages' date: the day of the release, from the top entry of Debian's changelog (the
# one place it is written), as YYYY-MM-DD.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog quennet_changelog_signoff REGEX "^ -- " LIMIT_COUNT 1)
if(NOT quennet_changelog_signoff MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "cmake/debian/changelog: no date in the top entry's sign-off line")
endif()
set(quennet_month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND quennet_month_names ${CMAKE_MATCH_2} quennet_month)
math(EXPR quennet_month "${quennet_month} + 1" OUTPUT_FORMAT DECIMAL)
string(LENGTH "${CMAKE_MATCH_1}" quennet_day_digits)
set(quennet_day ${CMAKE_MATCH_1})
if(quennet_day_digits EQUAL 1)
  set(quennet_day 0${quennet_day})
endif()
if(quennet_month LESS 10)
  set(quennet_month 0${quennet_month})
endif()
set(QUENNET_RELEASE_DATE "${CMAKE_MATCH_3}-${quennet_month}-${quennet_day}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)

# quennet_install_manual(<page> COMPONENT <component>): a hand-written manual page whose .TH line
# names "quennet X.Y.Z", installed with the project's version in that place and the release date
# in the date's place, so that every page carries both from the same source.
function(quennet_install_manual page)
  cmake_parse_arguments(arg "" "COMPONENT" "" ${ARGN})
  get_filename_component(source ${page} ABSOLUTE)
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[0-9]+$" section ${name})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "^(\\.TH [^\n]*)\"quennet [^\"]*\"" "\\1\"quennet ${PROJECT_VERSION}\"" versioned "${text}")
  if(versioned STREQUAL text AND NOT text MATCHES "^\\.TH [^\n]*\"quennet ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "${page}: the .TH line names no \"quennet VERSION\"")
  endif()
  string(REGEX REPLACE "^(\\.TH [^ \n]+ [0-9]+ )\"[^\"]*\"" "\\1\"${QUENNET_RELEASE_DATE}\"" stamped "${versioned}")
  if(NOT stamped MATCHES "^\\.TH [^\n]*\"${QUENNET_RELEASE_DATE}\"")
    message(FATAL_ERROR "${page}: the .TH line has no date in its third place")
  endif()
  set(staged ${CMAKE_CURRENT_BINARY_DIR}/man/${name})
  file(WRITE ${staged} "${stamped}")
  quennet_gzip(${staged} ${staged}.gz)
  install(FILES ${staged}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${arg_COMPONENT})
endfunction()
