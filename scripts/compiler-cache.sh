# Sourced by the scripts that configure a CMake tree (scripts/test,
# scripts/build-sanitized, scripts/run): with ccache on the machine
# (scripts/bootstrap installs it), every compile is looked up in its cache
# first (~/.cache/ccache), so a run on a fresh checkout in the same place
# rebuilds only what changed since the last one. The settings travel in the
# launcher itself, so a plain `ninja -C build-san` uses the same cache. The
# sloppiness lets the precompiled header of the C++ tests be cached too: its
# own macros and time stamps are not part of what it produces. Depend mode
# takes a compile's headers from the dependency file the compiler writes for
# the build anyway, instead of running the preprocessor once more for every
# compile the cache does not have yet (a tenth of a cold build's time).
compiler_cache_args=()
if command -v ccache >/dev/null; then
  compiler_cache_launcher="env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;CCACHE_DEPEND=1;ccache"
  compiler_cache_args=(-DCMAKE_C_COMPILER_LAUNCHER="$compiler_cache_launcher"
                       -DCMAKE_CXX_COMPILER_LAUNCHER="$compiler_cache_launcher")
fi
