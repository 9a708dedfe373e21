#!/usr/bin/env bash
# The pay window over a game on the second of two monitors, under wine64: one
# 2560x800 Xvfb screen without RANDR, which Wine's X11 driver is told is two
# 1280x800 heads side by side by a Xinerama stand-in of our own, found first
# on LD_LIBRARY_PATH for this session only. Checks that Wine sees the two
# monitors, runs the GameOnSecondMonitor tests in that session and takes the
# whole screen while the first one's pay window is up (OUT_DIR/two_monitors.png).
#   two_monitor_test.sh GAME_LINK_TESTS.exe OUT_DIR
set -uo pipefail
tests=$1 out=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$out"
mkdir -p "$out/lib" "$out/shots"
cc -shared -fPIC -O2 -Wl,-soname,libXinerama.so.1 -o "$out/lib/libXinerama.so.1" "$here/two_heads_xinerama.c" ||
  { echo "FAIL: the Xinerama stand-in does not build"; exit 1; }

# A session of its own, whatever session the caller runs in.
unset VYRN_WINE_SESSION VYRN_WINE_XVFB_PID
export VYRN_WINE_SCREEN=2560x800x24 VYRN_WINE_XVFB_ARGS="-extension RANDR"
export LD_LIBRARY_PATH="$out/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
source "$here/../../scripts/lib/wine.sh"
wine_session_start || { echo "FAIL: no Wine session"; exit 1; }
run=
trap '[ -n "$run" ] && kill $run 2>/dev/null; wine_session_stop' EXIT

export VYRN_TEST_SHOT_DIR
VYRN_TEST_SHOT_DIR="Z:${out//\//\\}\\shots"
"$here/../../scripts/wine-run" "$tests" --gtest_filter='GameOnSecondMonitor.*' >"$out/tests.log" 2>&1 &
run=$!
shot=missing
for ((i = 0; i < 1200; i++)); do
  if [ -e "$out/shots/shown" ]; then
    wine_screenshot "$out/two_monitors.png" && shot=taken
    touch "$out/shots/taken"
    break
  fi
  kill -0 $run 2>/dev/null || break
  sleep 0.1
done
wait $run
code=$?
run=
cat "$out/tests.log"
[ "$shot" = taken ] || { echo "FAIL: the pay window never waited for its screenshot"; code=1; }
grep -q '\[  SKIPPED \]' "$out/tests.log" && { echo "FAIL: Wine saw one monitor"; code=1; }
exit $code
