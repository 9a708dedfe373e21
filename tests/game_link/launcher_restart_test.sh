#!/usr/bin/env bash
# The whole launcher under wine64 at its game start, three launches from one
# folder, each started after the one before has ended (so each also shows
# that the single-instance name was given back). The installed game is
# current, so every launch goes straight to the login, which the test build's
# login seam completes.
#  1. Game.exe is gone when the login ends: a message box tells the player,
#     who dismisses it with Enter; the launcher ends with exit code 2.
#  2. The game ends at once without connecting: the launcher ends by itself
#     after a short grace, with exit code 0.
#  3. The game hands over to a child that connects 7 s later and reports its
#     exit: the launcher waits for the child and ends with exit code 0.
#  4. Another program holds the game link's port: a message box says so, the
#     game is not started, and the launcher ends with exit code 2.
# Each message box is checked in a screenshot for its text. The log file in
# the data folder keeps every launch's lines, the login's code masked, and a
# second launcher started beside the third adds nothing to it.
#   launcher_restart_test.sh LAUNCHER.exe API_PORT GAME.exe LOGIN_COMPLETE.exe DBWIN_READER.exe LOGIN_SITE OUT_DIR
#                            GAME_LINK_PORT
set -uo pipefail
launcher=$1 api_port=$2 game=$3 login_complete=$4 reader=$5 site=$6 out=$7 link_port=$8
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../support/launcher_session.sh"

log() { iconv -f GBK -t UTF-8 -c "$out/debug$n.log"; }
# Reads the whole output: grep -q would end the pipe early, failing it under pipefail.
log_has() { log | grep -F -- "$1" >/dev/null; }
wait_log() {  # wait_log SECONDS TEXT
  local i
  for ((i = 0; i < $1 * 4; i++)); do
    log_has "$2" && return 0
    sleep 0.25
  done
  return 1
}

rm -rf "$out"
mkdir -p "$out/launcher/vyrn"
cp "$launcher" "$out/launcher/"
exe=$out/launcher/$(basename "$launcher")
gamedir=$out/launcher/vyrn
curl -s --max-time 5 -X POST "http://127.0.0.1:$api_port/_control/reset" >/dev/null

# launch N: starts launcher N (its debug output in debug<N>.log) with the
# installed game found current, and ends its login.
launch() {
  n=$1
  VYRN_DBWIN_READER=$reader wine_debug_capture_start "$out/debug$n.log" || exit 1
  python3 - "$api_port" <<'PY'
import json, sys, urllib.request
reply = {"code": 0, "msg": "", "data": {"package_link": "http://127.0.0.1:9/full.7z",
         "update_package_link": "http://127.0.0.1:9/update.7z", "version": "4", "version_name": "1.2.3.4",
         "is_allow_update": "1"}}
body = json.dumps({"status": 200, "body": json.dumps(reply)}).encode()
urllib.request.urlopen(urllib.request.Request(f"http://127.0.0.1:{sys.argv[1]}/_control/reply", data=body), timeout=5)
PY
  "$VYRN_WINE" "$exe" &
  pid=$!
  check "launch $n: the installed game is current" wait_log 30 "exe version info is NOT empty."
  check "launch $n: the launcher runs (no second-start refusal)" not log_has "微端正在运行"
  [ -n "${before_login:-}" ] && $before_login
  "$VYRN_WINE" "$login_complete" "$site/?code=code$n&hnTag=tag&state=s" 60
  check "launch $n: the login ends" test $? = 0
}

# ends SECONDS: sets code to the exit code of the running launcher, or to
# "running" when it has not ended within SECONDS (it is then killed).
ends() {
  if timeout "$1" tail --pid="$pid" -f /dev/null; then
    wait "$pid"
    code=$?
  else
    code=running
    kill "$pid" 2>/dev/null
  fi
  pid=
}

cp "$game" "$gamedir/Game.exe"
echo "== 1. Game.exe missing at the game start"
remove_game() { rm -f "$gamedir/Game.exe"; }
before_login=remove_game
launch 1
before_login=
check "the start failed" wait_log 20 "StartGame: CreateProcessW failed: "
# see_box NAME: the launcher's message box, in a screenshot NAME.png that
# shows its text; then the player dismisses it with Enter.
box_up() {
  box=$(xdotool search --onlyvisible --name 'Vyrn启动器' 2>/dev/null | head -n1)
  [ -n "$box" ]
}
see_box() {
  local box=
  wait_until 20 box_up  # a busy machine can take seconds to show it
  sleep 1  # painted
  wine_screenshot "$out/$1.png"
  echo "screenshot: $out/$1.png"
  check "$1: a message box is up" test -n "$box"
  [ -n "$box" ] || return
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$box" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  check "$1: the box shows its text" /usr/bin/python3 "$here/box_has_text.py" "$out/$1.png" "$X" "$Y" "$WIDTH" "$HEIGHT"
  check "$1: the launcher waits for the player" kill -0 "$pid"
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key Return
}
see_box game_not_started
ends 20
check "dismissed, the launcher ends with exit code 2 (got $code)" test "$code" = 2
check "through OnClose" log_has "VyrnGameLauncherHarrowen OnClose!!!"

echo "== 2. a game that ends at once without connecting"
cp "$game" "$gamedir/Game.exe"
printf 'quit\n' >"$gamedir/cue.txt"
launch 2
ends 40
check "the launcher ends by itself with exit code 0 (got $code)" test "$code" = 0
check "after the game's processes have gone" log_has "WatchGame: the game never connected, the launcher closes"
check "the game quit" grep -qx quit "$gamedir/game_log.txt"

echo "== 3. a game that hands over to a child, which connects 7 s later"
rm -f "$gamedir/game_log.txt"
printf 'handover child_cue.txt\n' >"$gamedir/cue.txt"
printf 'wait 7000\nsleep 300\nsend {"cmd":"game_exit"}\nsleep 300\nexit\n' >"$gamedir/child_cue.txt"
launch 3
timeout 60 "$VYRN_WINE" "$exe"
second_code=$?
ends 60
check "the launcher ends with exit code 0 (got $code)" test "$code" = 0
check "on the child's game_exit" log_has 'OnWebSocketMessageCallback: {"cmd":"game_exit"}'
check "not before" not log_has "WatchGame: the game never connected"
check "the child connected and reported" grep -qxF 'sent {"cmd":"game_exit"}' "$gamedir/game_log.txt"
check "a second launcher beside it exited quietly (got $second_code)" test "$second_code" = 0
check "as one that found the first running" log_has "微端正在运行"

echo "== the log file of the three launches"
logfile=$(find "$WINEPREFIX/drive_c/users" -path '*/VYRN_HARROWEN/logs/launcher.log' 2>/dev/null | head -n1)
check "the launches wrote launcher.log in the data folder" test -n "$logfile"
logfile=${logfile:-/nonexistent}
body() { tail -c +4 "$logfile"; }  # after the byte-order mark
file_has() { body | grep -F -- "$1" >/dev/null; }
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\.[0-9]{3} \[[0-9]+\] '
check "UTF-8 with a byte-order mark" test "$(head -c3 "$logfile" | od -An -tx1 | tr -d ' ')" = efbbbf
check "each launch's first line: version, Windows, code page (the second launcher wrote none)" \
  test "$(body | grep -cE "^${stamp}launcher 1\.0\.0\.0 started; Windows [0-9.]+; code page 936; process [0-9]+.\$")" = 3
check "every line stamped to the millisecond with its thread" \
  not bash -c 'tail -c +4 "$1" | grep -vaE "^$2"' _ "$logfile" "$stamp"
check "the run's lines, in UTF-8" file_has "开启游戏~！"
check "the game's message" file_has 'OnWebSocketMessageCallback: {"cmd":"game_exit"}'
check "the code masked in the command line" file_has ",code!=!***,device!=!"
check "and in the login result" file_has "value: ***"
check "no code in the file" not grep -qaE 'code[123]' "$logfile"
check "the debug output has it, as ever" log_has "value: code3"

echo "== 4. another program holds the game link's port"
rm -f "$gamedir/game_log.txt" "$gamedir/command_line.txt"
printf 'exit\n' >"$gamedir/cue.txt"
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # over the TIME_WAIT of the last launch, never over a listener
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen()
print("held", flush=True)
time.sleep(120)' "$link_port" >"$out/holder.txt" &
holder=$!
for _ in $(seq 50); do grep -q held "$out/holder.txt" && break; sleep 0.1; done
check "another program holds the port" grep -q held "$out/holder.txt"
launch 4
check "the link cannot listen" wait_log 20 "StartGame: the game link cannot listen, the game is not started"
see_box port_taken
ends 20
kill "$holder" 2>/dev/null
check "dismissed, the launcher ends with exit code 2 (got $code)" test "$code" = 2
check "the game was not started" test ! -e "$gamedir/command_line.txt"

[ "$failures" = 0 ]
