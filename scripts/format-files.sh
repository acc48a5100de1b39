# Sourced by scripts/format and scripts/check: the files each formatter owns,
# tracked or new (never ignored ones), so the two scripts can never disagree.
#   C++: every .cpp/.hpp/.h/.c of the project's sources, with clang-format 14 (Debian 12's)
#        and the root's .clang-format.
#   JavaScript: tests/, bench/ and scripts/, with Prettier (pinned in
#        package.json, settings in .prettierrc.json). The store's fixture folder
#        is test data, byte for byte, and stays as it is. The page sources in web/
#        are not formatted yet.
clang_format="$(command -v clang-format-14 || command -v clang-format)"

project_files() {
  local file
  while IFS= read -r file; do
    [ -f "$file" ] && printf '%s\n' "$file"
  done < <(git ls-files --cached --others --exclude-standard -- "$@" | sort -u)
}

# The source folders only: a build tree may sit anywhere in the checkout.
cxx_format_files() {
  local folder patterns=()
  for folder in lib src server tests fuzz bench; do
    patterns+=("$folder/*.cpp" "$folder/*.hpp" "$folder/*.h" "$folder/*.c")
  done
  project_files "${patterns[@]}"
}

js_format_files() {
  project_files 'tests/*.js' 'bench/*.js' 'scripts/*.js' ':!:tests/cpp/store/fixture/*'
}
