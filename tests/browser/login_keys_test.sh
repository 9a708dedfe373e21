#!/usr/bin/env bash
# The login window's ways out, with the whole launcher under wine64 (its test
# build), an installed game of the current version (so the login window opens
# at once) and the player's keys and clicks through xdotool:
#   - its close button ends the launcher, exit code 0;
#   - after a login result that starts nothing (no query), Escape, Alt+F4 and
#     the close button each still end the launcher with 0;
#   - with the focus in the browser's popup, Escape goes to the page (the
#     launcher runs on, the popup stays), and Alt+F4 ends the launcher with 0
#     as the close button does.
#   login_keys_test.sh LAUNCHER.exe GAME.exe GAME_VERSION API_PORT DBWIN_READER.exe LOGIN_COMPLETE.exe SITE OUT_DIR
set -uo pipefail
launcher=$1 game=$2 version=$3 api_port=$4 reader=$5 login_complete=$6 site=$7 out=$8
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../support/launcher_session.sh"

# The debug lines of the current run only.
log_from=0
run_log() { tail -c +$((log_from + 1)) "$out/debug.log" | iconv -f GBK -t UTF-8 -c; }
log_has() { run_log | grep -qxF "$1"; }

rm -rf "$out"
mkdir -p "$out/launcher/vyrn"
cp "$launcher" "$out/launcher/"
cp "$game" "$out/launcher/vyrn/Game.exe"
exe=$out/launcher/$(basename "$launcher")
curl -s --max-time 5 -X POST "http://127.0.0.1:$api_port/_control/reset" >/dev/null
VYRN_DBWIN_READER=$reader wine_debug_capture_start "$out/debug.log" || exit 1
reply=$(printf '{"code":0,"msg":"","data":{"package_link":"","update_package_link":"","version":"1","version_name":"%s","is_allow_update":"0"}}' "$version")

# Starts the launcher and waits for its login window (980 x 648): its X id in $login.
start_launcher() {
  log_from=$(stat -c %s "$out/debug.log" 2>/dev/null || echo 0)
  python3 - "$api_port" "$reply" <<'PY'
import json, sys, urllib.request
body = json.dumps({"status": 200, "body": sys.argv[2]}).encode()
urllib.request.urlopen(urllib.request.Request(f"http://127.0.0.1:{sys.argv[1]}/_control/reply", data=body), timeout=5)
PY
  "$VYRN_WINE" "$exe" &
  pid=$!
  login=
  for _ in $(seq 1 60); do
    for wid in $(xdotool search --onlyvisible --name 'Vyrn启动器' 2>/dev/null); do
      if xdotool getwindowgeometry "$wid" 2>/dev/null | grep -q 'Geometry: 980x648'; then login=$wid; fi
    done
    [ -n "$login" ] && break
    sleep 0.5
  done
  [ -n "$login" ] || { echo "FAILED: no login window"; failures=$((failures + 1)); return 1; }
  read -r lx ly < <(xdotool getwindowgeometry --shell "$login" | sed -n 's/^[XY]=//p' | tr '\n' ' ')
  sleep 1.5  # the browser's popup is placed and shown
}
# Waits for the launcher to end: $code is its exit code, or "running" after
# SECONDS (in this shell: only it can wait for the launcher).
launcher_end() {
  code=running
  timeout "${1:-20}" tail --pid="$pid" -f /dev/null || return 0
  wait "$pid"
  code=$?
  pid=
}
window_shown() { xdotool search --onlyvisible --name 'Vyrn启动器' 2>/dev/null | grep -qx "$1"; }
closed_through_callback() {
  log_has 'LoginWindow, AppClose' && log_has 'VyrnGameLauncherHarrowen onLoginWindowClose' &&
    log_has 'VyrnGameLauncherHarrowen OnClose!!!'
}
click_at() { xdotool mousemove "$((lx + $1))" "$((ly + $2))" click 1; }
focus_login() { xdotool windowactivate --sync "$login" 2>/dev/null || xdotool windowfocus --sync "$login"; }
close_button() { click_at 945 74; }
escape_key() { focus_login; xdotool key Escape; }
alt_f4() { focus_login; xdotool key alt+F4; }

echo "== the close button"
if start_launcher; then
  close_button
  launcher_end
  check "the close button ends the launcher with 0 (got $code)" test "$code" = 0
  check "through the close callback and the main window's close" closed_through_callback
fi

# A login result without a query: the main window takes nothing from it.
no_query="$site/code=abc"
for way in escape_key alt_f4 close_button; do
  echo "== a login result that starts nothing, then $way"
  start_launcher || continue
  "$VYRN_WINE" "$login_complete" "$no_query" 10 >/dev/null 2>&1
  sleep 1
  check "the result went out and started nothing" log_has "onLoginSucc, login result without query: $no_query"
  check "the login window is still up" window_shown "$login"
  $way
  launcher_end
  check "$way then ends the launcher with 0 (got $code)" test "$code" = 0
  check "$way started no game" test ! -e "$out/launcher/vyrn/command_line.txt"
done

echo "== the focus in the browser's popup"
if start_launcher; then
  # The player clicks into the page: the popup over the browser's rectangle takes the focus.
  click_at 600 400
  sleep 0.5
  focus=$(xdotool getwindowfocus 2>/dev/null)
  geometry=$(xdotool getwindowgeometry "$focus" 2>/dev/null | sed -n 's/.*Geometry: //p')
  check "the focus is in the popup (608x373, got $geometry)" test "$geometry" = "608x373"
  popup=$focus
  xdotool key Escape
  launcher_end 3
  check "Escape in the page leaves the launcher running (got $code)" test "$code" = running
  check "the popup is still there" bash -c "xdotool getwindowgeometry $popup | grep -q 'Geometry: 608x373'"
  check "the login window is still there" window_shown "$login"
  xdotool windowfocus --sync "$popup" 2>/dev/null
  xdotool key alt+F4
  launcher_end
  check "Alt+F4 in the page ends the launcher with 0 (got $code)" test "$code" = 0
  check "through the close callback" log_has "VyrnGameLauncherHarrowen onLoginWindowClose"
fi

[ "$failures" = 0 ]
