# Debian packages from the install rules, one package per install component, made by CPack
# (scripts/package drives it):
#
#   component    package          contents
#   runtime      libquennet1      libquennet.so.1 (soname 1)
#   development  libquennet-dev   the headers, the .so link, the CMake package, quennet.pc
#   tools        quennet-tools    quennet and quennet-sim with their manual pages
#   velmora      velmora          the dialog, its desktop entry, icon and manual page
#   python       python3-quennet  the Python binding, where Debian's python3 finds it
#   doc          libquennet-doc   the API reference (HTML), with QUENNET_BUILD_DOCS
#
# Each package carries its own copyright file (made from LICENSE) and Debian's changelog.
# Run-time dependencies on other packages come from the binaries (dpkg-shlibdeps); the
# dependencies among these packages, which it cannot see, are written here.

set(quennet_debian_version ${PROJECT_VERSION})

# The changelog's top entry and the Python package's metadata name the version being
# packaged: a release updates them with the project's version.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog quennet_changelog_top LIMIT_COUNT 1)
if(NOT quennet_changelog_top MATCHES "^quennet \\(${quennet_debian_version}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog: the top entry is \"${quennet_changelog_top}\", "
                      "not version ${quennet_debian_version} of the project")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/python/pyproject.toml quennet_python_version REGEX "^version = ")
if(NOT quennet_python_version STREQUAL "version = \"${quennet_debian_version}\"")
  message(FATAL_ERROR "python/pyproject.toml: ${quennet_python_version}, not the project's ${quennet_debian_version}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
             ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/python/pyproject.toml)

# The copyright file in Debian's machine-readable form, the licence text indented under it.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE quennet_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" quennet_license_holder "${quennet_license}")
set(quennet_license_holder ${CMAKE_MATCH_1})
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" quennet_license_body "${quennet_license}")
string(STRIP "${quennet_license_body}" quennet_license_body)
string(REPLACE "\n\n" "\n.\n" quennet_license_body "${quennet_license_body}")
string(REPLACE "\n" "\n " quennet_license_body "${quennet_license_body}")
set(quennet_debian_docs ${CMAKE_BINARY_DIR}/debian-docs)
file(WRITE ${quennet_debian_docs}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: quennet

Files: *
Copyright: ${quennet_license_holder}
License: Expat
 ${quennet_license_body}
")
quennet_gzip(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${quennet_debian_docs}/changelog.gz)

# The binding is pure Python; Debian's python3 looks in /usr/lib/python3/dist-packages. A
# plain install leaves it out (pip installs it from python/, see the README).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/quennet
        DESTINATION lib/python3/dist-packages COMPONENT python EXCLUDE_FROM_ALL
        FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)

set(quennet_components runtime development tools python)
if(QUENNET_BUILD_TOOL_GUI)
  list(APPEND quennet_components velmora)
endif()
if(QUENNET_BUILD_DOCS)
  list(APPEND quennet_components doc)
endif()

# name, section, the dependencies dpkg-shlibdeps cannot see, the description (summary line
# first, then paragraphs)
set(quennet_runtime_package libquennet1)
set(quennet_runtime_section libs)
set(quennet_runtime_depends "")
set(quennet_runtime_description "library to drive RFID tag readers over TCP or serial ports
Quennet sends an RFID tag reader one command frame and checks the reply frame:
firmware version, reset, network settings, parameter memory, RF power,
frequencies, antennas, I/O ports, clock and tag inventory, read and write.
It talks to the reader's Ethernet port over TCP or to its serial port.

This package contains the shared library.")

set(quennet_development_package libquennet-dev)
set(quennet_development_section libdevel)
set(quennet_development_depends "libquennet1 (= ${quennet_debian_version})")
set(quennet_development_description "library to drive RFID tag readers (development files)
Quennet sends an RFID tag reader one command frame and checks the reply frame,
over TCP or a serial port. Its interface is plain C: one function per reader
command, integer result codes, no global state.

This package contains the header, the CMake package (find_package(quennet))
and the pkg-config file for building programs with the library.")

set(quennet_tools_package quennet-tools)
set(quennet_tools_section utils)
set(quennet_tools_depends "libquennet1 (>= ${quennet_debian_version})")
set(quennet_tools_description "command line and simulator for RFID tag readers
quennet runs every command of the reader from a shell: the firmware version,
the network settings, parameter memory, RF settings, ports, clock and tags,
on one reader or on a whole fleet listed in a CSV file, with text or JSON
output and a trace of every frame.

quennet exporter serves the readers of an inventory to Prometheus (the
service quennet-exporter, off until enabled).

quennet-sim is a software reader on 127.0.0.1 and a pseudo-terminal, with
faults to inject, for trying programs without a reader at hand.")

set(quennet_velmora_package velmora)
set(quennet_velmora_section utils)
# The window needs Qt's platform plugins and its icon the SVG icon engine: both are loaded
# at run time, so no binary names them.
set(quennet_velmora_depends "libquennet1 (>= ${quennet_debian_version}), libqt6svg6, qt6-qpa-plugins")
set(quennet_velmora_description "dialog to set up an RFID reader's network settings
Velmora connects to one RFID tag reader over a serial port or TCP, shows its
firmware version, reads and writes its MAC address, IP address, subnet mask,
gateway and the address and port it sends its data to, and resets it. Every
step is reported in the dialog's log.")

set(quennet_python_package python3-quennet)
set(quennet_python_section python)
set(quennet_python_depends "python3, libquennet1 (>= ${quennet_debian_version})")
set(quennet_python_description "Python binding to drive RFID tag readers
The quennet module drives an RFID tag reader from Python through the
libquennet library: a method per reader command, values as typed records,
failures as exceptions. Readers are named tcp:IP[:PORT] or
serial:PORT[@BAUD].")

set(quennet_doc_package libquennet-doc)
set(quennet_doc_section doc)
set(quennet_doc_depends "libjs-jquery")
set(quennet_doc_description "library to drive RFID tag readers (API reference)
Quennet sends an RFID tag reader one command frame and checks the reply frame,
over TCP or a serial port. Its interface is plain C: one function per reader
command, integer result codes, no global state.

This package contains the API reference in HTML: every function, record,
constant and result code of the header, grouped by command family, in
/usr/share/doc/libquennet-doc/html.")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quennet)
set(CPACK_PACKAGE_VERSION ${quennet_debian_version})
set(CPACK_PACKAGE_VENDOR "The Quennet developers")
set(CPACK_PACKAGE_CONTACT "The Quennet developers <quennet@example.org>")
# Left empty: CPack would put a summary of the project before each package's own.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${quennet_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE quennet)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs need libquennet.so.1 from the build tree; it has no dependency information
# there, and the packages name libquennet1 themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/protocol)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
# The exporter's options file is the administrator's once installed.
file(WRITE ${quennet_debian_docs}/tools/conffiles "/etc/default/quennet-exporter\n")
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA ${quennet_debian_docs}/tools/conffiles)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)

foreach(component IN LISTS quennet_components)
  string(TOUPPER ${component} upper)
  set(package ${quennet_${component}_package})
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${quennet_${component}_section})
  set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${quennet_${component}_depends}")
  set(CPACK_COMPONENT_${upper}_DESCRIPTION "${quennet_${component}_description}")
  install(FILES ${quennet_debian_docs}/copyright ${quennet_debian_docs}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
