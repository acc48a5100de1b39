# Sourced by scripts/test and scripts/check: `step NAME COMMAND...` runs one
# step and says how long it took, so a slow step shows on the console.
step() {
  local name="$1" from=$SECONDS
  shift
  echo "== $name"
  "$@"
  echo "== $name: done in $(( SECONDS - from )) s ($(( SECONDS )) s since the start)"
}
