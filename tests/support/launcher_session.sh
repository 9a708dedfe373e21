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

# api_names_package API_PORT LINK: the API stand-in's next reply names LINK
# as the full and the update package, at version 1.2.3.4.
api_names_package() {
  curl -s --max-time 5 -X POST "http://127.0.0.1:$1/_control/reset" >/dev/null
  python3 - "$1" "$2" <<'PY'
import json, sys, urllib.request
reply = {"code": 0, "msg": "", "data": {"package_link": sys.argv[2], "update_package_link": sys.argv[2],
         "version": "4", "version_name": "1.2.3.4", "is_allow_update": "0"}}
body = json.dumps({"status": 200, "body": json.dumps(reply)}).encode()
urllib.request.urlopen(urllib.request.Request(f"http://127.0.0.1:{sys.argv[1]}/_control/reply", data=body), timeout=5)
PY
}
