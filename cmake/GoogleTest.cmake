# GoogleTest for the test suites: the installed one, or, with HARLOWMERE_GTEST_SOURCE_DIR,
# one built from its sources with this build's compiler and flags, for a C++ library that
# the installed one was not built against (libc++ where the system builds with libstdc++).
set(HARLOWMERE_GTEST_SOURCE_DIR "" CACHE PATH
  "GoogleTest sources to build with the project's flags instead of the installed GoogleTest")
if(HARLOWMERE_GTEST_SOURCE_DIR)
  add_subdirectory(${HARLOWMERE_GTEST_SOURCE_DIR}/googletest ${PROJECT_BINARY_DIR}/googletest
    EXCLUDE_FROM_ALL)  # defines GTest::gtest and GTest::gtest_main as the installed one does
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
