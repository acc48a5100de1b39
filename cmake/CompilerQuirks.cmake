# quorvex_gcc12_string_false_positive(<file>...): GCC 12's middle end reports
# ordinary std::string concatenation inside libstdc++'s char_traits as a fault
# once it has inlined it (`"x" + std::to_string(n)`, `s = "/"`), mostly at -O3,
# under whichever of four names its range analysis lands on first: -Warray-bounds,
# -Wrestrict, -Wstringop-overflow, -Wstringop-overread (turning one off shows the
# next). The code is correct and GCC 13 no longer says so. This turns those four
# off for the named files only, and only on GCC 12 and older, so every other
# compiler and file keeps them; it matters because the test trees build with
# -Werror. Where the line is as clear written another way, it is rewritten instead.
function(quorvex_gcc12_string_false_positive)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
      -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()
