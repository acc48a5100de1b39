# Sourced by scripts/test-sanitized and scripts/test: where the sanitized
# programs write their reports, and the check that fails a run on any of them.
# Every sanitizer report of any process under test (a suite, a server it
# started, the fake provider) is written to one folder and fails the run even
# where the test itself passed: a server's leak report at exit is seen by no
# test. Leaks of third-party libraries that are not ours to fix are suppressed
# in tests/sanitizers/lsan.supp, each with its reason.

# use_sanitizer_reports DIR: empties DIR and sends every report there.
use_sanitizer_reports() {
  local reports="$1" root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  rm -rf "$reports"
  mkdir -p "$reports"
  export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/report"
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/report"
}

# fail_on_sanitizer_reports DIR: prints the reports in DIR and fails if there is one.
fail_on_sanitizer_reports() {
  local reports="$1" report
  local found=("$reports"/*)
  [ -e "${found[0]}" ] || return 0
  echo "${#found[@]} sanitizer report(s) in $reports:" >&2
  # The first report in full (its stack), then one line from each of the others.
  cut -c1-300 "${found[0]}" | head -n 40 >&2
  for report in "${found[@]}"; do
    echo "$report: $(grep -m1 -E 'ERROR:|runtime error' "$report" | cut -c1-200)" >&2
  done
  return 1
}
