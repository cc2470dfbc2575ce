# Install rules: the tool and its manual page, the static libraries quan and yel with their
# public headers, and a CMake package so that other projects can write
# find_package(Harlowmere) and link Harlowmere::quan and Harlowmere::yel.
# Three components: tool (the program), manual (its page, uncompressed) and dev (libraries,
# headers, package). A plain install takes all three; the Debian packages pick theirs.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Directories made by an install are world-readable whatever the umask of the one installing.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(HARLOWMERE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Harlowmere)

# The manual page with this release's version and date filled in.
configure_file(${PROJECT_SOURCE_DIR}/docs/harlowmere.1 ${PROJECT_BINARY_DIR}/harlowmere.1 @ONLY)

install(TARGETS harlowmere RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(FILES ${PROJECT_BINARY_DIR}/harlowmere.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT manual)

# Consumers include the headers from the root of the include folder, as "quan/Buffer.h":
# each library's public headers (its PUBLIC_HEADER list) go to a folder of its name. The
# warnings target is the build's own and is not exported: the libraries link it only inside
# the build ($<BUILD_INTERFACE:...>), so consumers get no warning flags and no such target.
foreach(library quan yel)
  install(TARGETS ${library} EXPORT HarlowmereTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${library} COMPONENT dev)
endforeach()

install(EXPORT HarlowmereTargets
  NAMESPACE Harlowmere::
  DESTINATION ${HARLOWMERE_PACKAGE_DIR}
  COMPONENT dev)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/HarlowmereConfig.cmake.in
  ${PROJECT_BINARY_DIR}/HarlowmereConfig.cmake
  INSTALL_DESTINATION ${HARLOWMERE_PACKAGE_DIR})
# Before 1.0 a new minor version may change the interfaces.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/HarlowmereConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/HarlowmereConfig.cmake
  ${PROJECT_BINARY_DIR}/HarlowmereConfigVersion.cmake
  DESTINATION ${HARLOWMERE_PACKAGE_DIR}
  COMPONENT dev)
