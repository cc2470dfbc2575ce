# The Debian packages of `make package`, built by CPack from the release preset:
#   harlowmere         the tool in /usr/bin and its manual page
#   libharlowmere-dev  the static libraries, their headers and the CMake package
# Each carries its copyright, its changelog and its lintian overrides; the manual page and
# the changelog are compressed as Debian wants them (gzip -9n, reproducible). These files
# are components of their own (debian_tool, debian_dev), which no other install takes: a
# package is one group, the install components tool or dev with its Debian files.
# Nothing runs at install time: the package installs the tool, it edits no reader list.
set(HARLOWMERE_PACKAGE_MAINTAINER "The Harlowmere authors <maintainers@harlowmere.example>"
  CACHE STRING "Maintainer field of the Debian packages: a name and an address")

set(debian_sources ${PROJECT_SOURCE_DIR}/packaging/debian)
set(debian_files ${PROJECT_BINARY_DIR}/debian)

# A package's version and its changelog's latest entry must agree.
file(STRINGS ${debian_sources}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^harlowmere \\(([^)]*)\\) " OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog: the latest entry is not for version ${PROJECT_VERSION}")
endif()

find_program(HARLOWMERE_GZIP gzip REQUIRED)
set(compressed)
foreach(source ${PROJECT_BINARY_DIR}/harlowmere.1 ${debian_sources}/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${debian_files}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${debian_files}/${name}
    COMMAND ${HARLOWMERE_GZIP} -9nf ${debian_files}/${name}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND compressed ${debian_files}/${name}.gz)
endforeach()
add_custom_target(debian-files ALL DEPENDS ${compressed})

install(FILES ${debian_files}/harlowmere.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT debian_tool EXCLUDE_FROM_ALL)
install(FILES ${debian_sources}/harlowmere.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME harlowmere
  COMPONENT debian_tool EXCLUDE_FROM_ALL)
foreach(component_package tool:harlowmere dev:libharlowmere-dev)
  string(REPLACE ":" ";" component_package ${component_package})
  list(GET component_package 0 component)
  list(GET component_package 1 package)
  install(FILES ${debian_sources}/copyright ${debian_files}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
    COMPONENT debian_${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME harlowmere)
# All four parts of the version; CPack keeps three of them otherwise. A revision of the
# packaging alone would go in CPACK_DEBIAN_PACKAGE_RELEASE; the version is then no longer
# native, so the changelog check above must take the revision and the file be named
# changelog.Debian.gz.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description starts with a synopsis of its own, not the project's.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_CONTACT ${HARLOWMERE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool debian_tool dev debian_dev)
set(CPACK_COMPONENT_TOOL_GROUP program)
set(CPACK_COMPONENT_DEBIAN_TOOL_GROUP program)
set(CPACK_COMPONENT_DEV_GROUP library)
set(CPACK_COMPONENT_DEBIAN_DEV_GROUP library)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE harlowmere)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME harlowmere)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "libccid, pcscd")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "register a smart-card reader with the CCID driver
The CCID driver lists the smart-card readers it supports in parallel arrays
of its XML property list, Info.plist. harlowmere update adds a configured
reader to the front of each array (vendor, product, friendly name and any
other), by plain text insertion that keeps every other byte of the file, and
replaces the list in one step. A list that already holds the reader is left
alone. The reader is described in a file of name=value lines.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libharlowmere-dev)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libdevel)
# The headers and the CMake package need the Boost headers.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libboost-dev (>= 1.66)")
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "Harlowmere's configuration and byte-buffer libraries
The two static C++17 libraries of Harlowmere, with their headers and a CMake
package (find_package(Harlowmere), targets Harlowmere::quan and
Harlowmere::yel): yel, an ordered store of name=value properties with its
file format, typed getters, and file, directory and string helpers; and quan,
byte buffers with hexadecimal and Base64 encodings, numeric result codes with
their exceptions, and text conversion between Windows-1251, UCS-2, wchar_t
and UTF-8.")

include(CPack)
