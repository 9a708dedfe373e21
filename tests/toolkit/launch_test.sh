#!/usr/bin/env bash
# The launcher's main window as a player meets it, under wine64 against the
# API stand-in: one package query on "windowinit"; a 980 x 520 layered
# window, clear where its background is; a second start refused; Escape
# ending the launcher with exit code 0.
#   launch_test.sh LAUNCHER.exe API_PORT DBWIN_READER.exe OUT_DIR
set -uo pipefail
launcher=$1 api_port=$2 reader=$3 out=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/lib/wine.sh"
wine_session_start || { echo "no Wine session"; exit 1; }
trap 'kill $first 2>/dev/null; wine_debug_capture_stop; wine_session_stop' EXIT

source "$here/../support/checks.sh"
api() { curl -s --max-time 5 "$@"; }
log_has() { iconv -f GBK -t UTF-8 -c "$out/debug.log" | grep -qxF "$1"; }
pixel() { convert "$out/main_window.png" -format "%[pixel:p{$1,$2}]" info:; }

rm -rf "$out"
mkdir -p "$out/launcher"
cp "$launcher" "$out/launcher/"
exe=$out/launcher/$(basename "$launcher")
api -X POST "http://127.0.0.1:$api_port/_control/reset" >/dev/null
# The reply's links lead nowhere: the launcher stays at its empty progress view.
VYRN_DBWIN_READER=$reader wine_debug_capture_start "$out/debug.log" || exit 1

"$VYRN_WINE" "$exe" &
first=$!
# Patient: on a busy machine Wine can take long to show the first window.
wid=$(wine_wait_window 'Vyrn' 60)
check "the main window appears" test -n "$wid"
queries() { api "http://127.0.0.1:$api_port/_control/last" | python3 -c 'import json,sys; print(json.load(sys.stdin)["count"])'; }
# The query goes out as the window initialises; a second one would follow at once.
queried() { [ "$(queries)" -ge 1 ] 2>/dev/null; }
wait_until 10 queried
sleep 0.5
count=$(queries)
check "windowinit sends exactly one package query (got $count)" test "$count" = 1

read -r x y w h < <(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^[XYWIDTHEG]*=//p' | tr '\n' ' ')
check "980 x 520 (got ${w}x$h)" test "$w x $h" = "980 x 520"
wine_screenshot "$out/main_window.png"
# The corner of the background is clear: the desktop shows through it.
check "clear corner" test "$(pixel "$x" "$y")" = "$(pixel $((x - 3)) $((y - 3)))"
check "opaque middle" test "$(pixel $((x + 490)) $((y + 100)))" != "$(pixel $((x - 3)) $((y - 3)))"

"$VYRN_WINE" "$exe"
second=$?
check "a second start ends with 0 (got $second)" test "$second" = 0
check "a second start writes 微端正在运行" wait_until 5 log_has "微端正在运行"
check "the first launcher still runs" kill -0 "$first"

xdotool windowfocus --sync "$wid" 2>/dev/null
xdotool key Escape
timeout 20 tail --pid="$first" -f /dev/null
wait "$first"
code=$?
first=
check "Escape ends the launcher with 0 (got $code)" test "$code" = 0
check "through OnClose" wait_until 5 log_has "VyrnGameLauncherHarrowen OnClose!!!"
check "the window's notifications are logged" log_has "Notify"

echo "screenshot: $out/main_window.png"
[ "$failures" = 0 ]
