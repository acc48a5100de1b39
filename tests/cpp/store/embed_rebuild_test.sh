#!/usr/bin/env bash
# Builds a small project that embeds a folder, then changes, adds and removes
# files and checks that each rebuild embeds exactly the folder's new state,
# and that a build without changes relinks nothing.
#
#   embed_rebuild_test.sh SOURCE_DIR GENERATOR
set -euo pipefail
source_dir="$1"
generator="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
pages="$work/pages"
build="$work/build"
mkdir -p "$pages/sub"
printf 'one' > "$pages/a.html"
printf 'sub' > "$pages/sub/s.css"

fail() { echo "FAIL: $*" >&2; exit 1; }
build() { cmake --build "$build" -j 8 >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build failed"; }; }
expect() {  # expect KEY TEXT
  local got
  got="$("$build/show_asset" "$1")"
  [ "$got" = "$2" ] || fail "$1: expected '$2', got '$got'"
}

cmake -S "$source_dir/tests/cpp/store/embed_rebuild" -B "$build" -G "$generator" \
  -DQUORVEX_SOURCE_DIR="$source_dir" -DPAGES_DIR="$pages" >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log"; fail "configure failed"; }
build
expect /a.html one
expect /sub/s.css sub

# Nothing changed: the embed step runs but the program is not relinked.
before="$(stat -c %Y.%y "$build/show_asset")"
sleep 1.1
build
[ "$(stat -c %Y.%y "$build/show_asset")" = "$before" ] || fail "unchanged folder relinked the program"

printf 'two' > "$pages/a.html"
build
expect /a.html two

printf 'new' > "$pages/sub/new file (1).js"
mkdir -p "$pages/深/层"
printf 'deep' > "$pages/深/层/x.html"
build
expect "/sub/new file (1).js" new
expect "/深/层/x.html" deep

rm "$pages/a.html"
rm -r "$pages/深"
build
expect /a.html "(missing)"
expect "/深/层/x.html" "(missing)"
expect /sub/s.css sub
echo "embed rebuild checks passed ($generator)"
