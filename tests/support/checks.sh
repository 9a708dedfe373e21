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
# wait_until SECONDS COMMAND...: true as soon as COMMAND succeeds (polled
# every 0.1 s), false once SECONDS have passed without it. In place of a
# fixed sleep: as quick as the launcher is, as patient as a busy machine needs.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.1
  done
}
