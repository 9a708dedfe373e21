# The frame of a shell test that drives the whole launcher under wine64: a
# Wine session for the test's life, counted checks, and on exit the launcher
# started last ($pid) ended and the session stopped, then session_cleanup
# run when the test defines one.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/wine.sh"
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
wine_session_start || { echo "no Wine session"; exit 1; }
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; wine_debug_capture_stop; wine_session_stop
      declare -F session_cleanup >/dev/null && session_cleanup' EXIT
