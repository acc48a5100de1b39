# Every C++ test carries one CTest label, so each tier runs its own share:
#   unit         in the test process alone: no program started, no server, no database
#   integration  starts real programs (quorvex-server, the fake provider, a build)
#   postgresql   the server suite once more on a real PostgreSQL cluster
#   fuzz-replay  the fuzz targets replaying their corpora
#   shell        the real shell window under Xvfb
# `ctest -L unit` is the quick tier's share (scripts/check).
include(GoogleTest)

# quorvex_discover_tests(<target> [UNIT_SUITES <suite>...] [ALL_UNIT]
#                        [DISCOVERY_TIMEOUT <s>] [PROPERTIES <name> <value>...])
# Registers the GoogleTest cases of <target>: those of the named suites (or all,
# with ALL_UNIT) labelled `unit`, every other one `integration`. A new suite is
# an integration test until it is named here.
function(quorvex_discover_tests target)
  cmake_parse_arguments(arg "ALL_UNIT" "DISCOVERY_TIMEOUT;TEST_PREFIX" "UNIT_SUITES;PROPERTIES" ${ARGN})
  set(common)
  if(arg_DISCOVERY_TIMEOUT)
    list(APPEND common DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT})
  endif()
  if(arg_TEST_PREFIX)
    list(APPEND common TEST_PREFIX ${arg_TEST_PREFIX})
  endif()
  if(arg_ALL_UNIT)
    gtest_discover_tests(${target} ${common} PROPERTIES LABELS unit ${arg_PROPERTIES})
    return()
  endif()
  list(TRANSFORM arg_UNIT_SUITES APPEND ".*" OUTPUT_VARIABLE patterns)
  list(JOIN patterns ":" unit_filter)
  if(unit_filter)
    gtest_discover_tests(${target} ${common} TEST_FILTER "${unit_filter}"
                         PROPERTIES LABELS unit ${arg_PROPERTIES})
    gtest_discover_tests(${target} ${common} TEST_FILTER "-${unit_filter}"
                         PROPERTIES LABELS integration ${arg_PROPERTIES})
  else()
    gtest_discover_tests(${target} ${common} PROPERTIES LABELS integration ${arg_PROPERTIES})
  endif()
endfunction()
