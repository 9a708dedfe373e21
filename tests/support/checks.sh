# Counted checks for the shell tests: `check "WHAT" COMMAND...` prints
# "ok: WHAT" or "FAILED: WHAT" and counts the failures in $failures; `not`
# turns a command's result round.
failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
not() { ! "$@"; }
