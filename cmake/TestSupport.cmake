# quorvex_add_test_support(): the C++ test-support library (tests/cpp/support,
# target quorvex_test_support) joins the build the first time a part asks for
# it: the test suites, and the benchmarks that start the same programs.
function(quorvex_add_test_support)
  if(NOT TARGET quorvex_test_support)
    add_subdirectory("${CMAKE_SOURCE_DIR}/tests/cpp/support" "${CMAKE_BINARY_DIR}/tests/cpp/support")
  endif()
endfunction()
