# harlowmere_add_unit_tests(<library> <source>...): the one test program of a library folder,
# built from the <Unit>Test.cpp files listed.
function(harlowmere_add_unit_tests library)
  add_executable(${library}-tests ${ARGN})
  target_link_libraries(${library}-tests PRIVATE ${library} harlowmere-testkit-gtest GTest::gtest_main
    harlowmere_warnings)
  # Allocation-failure tests ask malloc for absurd sizes and expect a null pointer back.
  harlowmere_sanitizer_environment(environment ALLOCATOR_MAY_RETURN_NULL)
  gtest_discover_tests(${library}-tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${environment}")
endfunction()

# harlowmere_sanitizer_environment(<out> [ALLOCATOR_MAY_RETURN_NULL]): the ENVIRONMENT of a
# test under the sanitizers: undefined behaviour, and on Linux a leak, end it with a stack
# trace. Leak detection is asked for on Linux alone: Apple's clang runtime has no leak
# detector and aborts every program started with detect_leaks=1. With
# ALLOCATOR_MAY_RETURN_NULL a refused allocation is a null pointer, for tests that ask for
# absurd sizes; without it, the sanitizer's default, it ends the test.
function(harlowmere_sanitizer_environment out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ALLOCATOR_MAY_RETURN_NULL" "" "")
  set(address "")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(APPEND address detect_leaks=1)
  endif()
  if(arg_ALLOCATOR_MAY_RETURN_NULL)
    list(APPEND address allocator_may_return_null=1)
  endif()
  set(environment "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(address)
    list(JOIN address ":" address)
    list(PREPEND environment "ASAN_OPTIONS=${address}")
  endif()
  set(${out} "${environment}" PARENT_SCOPE)
endfunction()
