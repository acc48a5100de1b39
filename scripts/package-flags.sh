# Sourced by scripts/package and scripts/test: how a tree that the Debian
# packages are built from is configured. Debian's own compiler and linker
# flags with every hardening feature, a release build with line tables,
# installed under /usr. The test command's build/ is such a tree (with the
# shell's tests and warnings as errors on top), so the shell it tests is the
# one it packages, compiled once.
package_flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
package_tree_args=(
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
  -DCMAKE_C_FLAGS="$(package_flags CPPFLAGS) $(package_flags CFLAGS)"
  -DCMAKE_CXX_FLAGS="$(package_flags CPPFLAGS) $(package_flags CXXFLAGS)"
  -DCMAKE_EXE_LINKER_FLAGS="$(package_flags LDFLAGS)"
  -DCMAKE_SHARED_LINKER_FLAGS="$(package_flags LDFLAGS)"
  -DCMAKE_MODULE_LINKER_FLAGS="$(package_flags LDFLAGS)"
)

# is_package_tree TREE: whether TREE was configured with these flags (its
# CMake cache says so), so that what is packaged from it is built as above.
is_package_tree() {
  local cache="$1/CMakeCache.txt" arg name value
  [ -f "$cache" ] || return 1
  for arg in "${package_tree_args[@]}"; do
    name="${arg#-D}" && name="${name%%=*}"
    value="${arg#*=}"
    grep -qxF "$name:STRING=$value" "$cache" || grep -qxF "$name:PATH=$value" "$cache" \
      || grep -qxF "$name:UNINITIALIZED=$value" "$cache" || return 1
  done
}
