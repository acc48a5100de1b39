# quorvex_add_test_support(): the C++ test-support library (tests/cpp/support,
# target quorvex_test_support) joins the build the first time a part asks for
# it: the test suites, and the benchmarks that start the same programs.
function(quorvex_add_test_support)
  if(NOT TARGET quorvex_test_support)
    add_subdirectory("${CMAKE_SOURCE_DIR}/tests/cpp/support" "${CMAKE_BINARY_DIR}/tests/cpp/support")
  endif()
endfunction()

# QUORVEX_TEST_CODE_OPTIMIZATION: extra compile options for the test code
# itself (the suites, the test-support library and the fake provider, never
# the code they test).
# The sanitized tree sets -O0: the test files are the larger part of what it
# compiles, and unoptimised they build in about half the time, while the
# server, the store and the proxy under test keep their own optimisation.
set(QUORVEX_TEST_CODE_OPTIMIZATION "" CACHE STRING "Extra compile options for the C++ test code")
function(quorvex_test_code_options target)
  target_compile_options(${target} PRIVATE ${QUORVEX_TEST_CODE_OPTIMIZATION})
endfunction()
