# harlowmere_library_sources(<out>) and harlowmere_add_unit_tests(<library>): the sources of
# a library folder, and its one test program of every <Unit>Test.cpp beside them.
function(harlowmere_add_unit_tests library)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${library}-tests ${test_sources})
  target_link_libraries(${library}-tests PRIVATE ${library} GTest::gtest_main harlowmere_warnings)
  # Allocation-failure tests ask malloc for absurd sizes and expect a null pointer back.
  gtest_discover_tests(${library}-tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# The library sources of the current folder: every .cpp except the unit tests.
function(harlowmere_library_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "Test\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
