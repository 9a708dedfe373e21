#!/usr/bin/env bash
# The launcher under wine64 behind a real proxy (tinyproxy), with the proxy
# settings written into the prefix's registry as Internet Options writes them
# (the Internet Settings values and the Connections blob):
#  1. WinHTTP gives them back, and the launcher's resolver routes by them:
#     the proxy, a bypass entry, "<local>", loopback;
#  2. a PAC file served by nginx picks the proxy (then DIRECT) for one host
#     and DIRECT for another (WinHTTP fetches and runs the script itself);
#     one that cannot be fetched leaves the way DIRECT;
#  3. the proxy down: the label tells it (screenshot), nothing reaches the
#     package server; the proxy up: the install finishes by itself, every
#     package request through the proxy (nginx logs the Via header each
#     carries), whatever number of connections the tuner takes;
#  4. over HTTPS (CONNECT): a proxy that asks for credentials the launcher
#     cannot give is told (screenshot); once it asks none, the install
#     finishes through the tunnel.
# The package server listens on this machine's own non-loopback address:
# loopback always goes direct, as on Windows.
#   proxy_test.sh LAUNCHER.exe PROBE.exe API_PORT PROXY_PORT SERVER_PORT TLS_PORT GAME.exe DBWIN_READER.exe OUT_DIR
# Exits 77 (skipped) without tinyproxy or a non-loopback address.
set -uo pipefail
launcher=$1 probe=$2 api_port=$3 proxy_port=$4 server_port=$5 tls_port=$6 game=$7 reader=$8 out=$9

command -v tinyproxy >/dev/null || { echo "no tinyproxy (scripts/setup installs it)"; exit 77; }
ip=$(hostname -I 2>/dev/null | tr ' ' '\n' | grep -E '^[0-9.]+$' | grep -v '^127\.' | head -n 1)
[ -n "$ip" ] || { echo "no non-loopback IPv4 address for the package server"; exit 77; }

rm -rf "$out"
mkdir -p "$out/www/proxy" "$out/nginx/logs" "$out/nginx/temp" "$out/proxy"
# tinyproxy drops to nobody, who may not reach a build folder under a private
# home (/root): it logs to a folder of its own under /tmp, kept in $out after.
proxy_log_dir=$(mktemp -d /tmp/vyrn-tinyproxy.XXXXXX)
chmod 777 "$proxy_log_dir"
proxy_log=$proxy_log_dir/tinyproxy.log
nginx_pid= proxy_pid=
session_cleanup() {
  cp "$proxy_log" "$out/proxy/" 2>/dev/null
  rm -rf "$proxy_log_dir"
  # In the suite's shared Wine session the prefix outlives this test: leave
  # Internet Options as they were (direct), or Wine's own browser in the
  # later tests would try the proxy this test has stopped.
  wine_session_active && write_settings "" "" ""
  [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null
  [ -f "$out/nginx/nginx.pid" ] && kill "$(cat "$out/nginx/nginx.pid")" 2>/dev/null
}
source "$(dirname "${BASH_SOURCE[0]}")/../support/launcher_session.sh"

log() { iconv -f GBK -t UTF-8 -c "$out/debug.log"; }
log_has() { log | grep -qF -- "$1"; }
log_has_since() { log | tail -n +"$1" | grep -qF -- "$2"; }  # log_has_since LINE TEXT
# GETs only: a HEAD opens a connection ahead of the download's requests.
package_lines() { grep '^GET /proxy/vyrn.7z ' "$out/nginx/logs/access.log" 2>/dev/null; }
shot() {
  sleep 1.5  # painted
  wine_screenshot "$out/$1" && echo "screenshot: $out/$1"
}
# The share of light pixels in the label's line of the centred main window
# (1280 x 800 screen): text there, or an empty label.
label_ink() { convert "$out/$1" -crop 560x18+360+611 -colorspace Gray -threshold 60% -format '%[fx:mean]' info:; }
label_shows_text() { awk -v ink="$(label_ink "$1")" 'BEGIN { exit !(ink > 0.02) }'; }

echo "== servers: nginx on $ip:$server_port (Via logged), the package, the PAC file"
cat >"$out/nginx/nginx.conf" <<EOF
daemon on;
worker_processes 1;
$( [ "$(id -u)" = 0 ] && echo "user root;")
pid $out/nginx/nginx.pid;
error_log $out/nginx/logs/error.log warn;
events { worker_connections 64; }
http {
    default_type application/octet-stream;
    client_body_temp_path $out/nginx/temp;
    proxy_temp_path $out/nginx/temp;
    fastcgi_temp_path $out/nginx/temp;
    uwsgi_temp_path $out/nginx/temp;
    scgi_temp_path $out/nginx/temp;
    log_format via '\$request_method \$uri range=[\$http_range] via=[\$http_via] tls=[\$https] status=\$status';
    access_log $out/nginx/logs/access.log via;
    server {
        listen $ip:$server_port;
        listen $ip:$tls_port ssl;
        ssl_certificate $out/nginx/server.pem;
        ssl_certificate_key $out/nginx/server.key;
        root $out/www;
        # Capped per connection: the downloader takes several.
        location /proxy/ { limit_rate 1m; }
        location = /proxy.pac { default_type application/x-ns-proxy-autoconfig; }
    }
}
EOF
# Wine's TLS takes any certificate, so a self-made one serves.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$ip" \
  -keyout "$out/nginx/server.key" -out "$out/nginx/server.pem" 2>/dev/null || exit 1
/usr/sbin/nginx -c "$out/nginx/nginx.conf" -p "$out/nginx" || exit 1
cp "$game" "$out/Game.exe"
head -c $((16 * 1024 * 1024)) /dev/urandom >"$out/data.pak"
(cd "$out" && 7zz a -t7z -mx=0 -bso0 -bsp0 "$out/www/proxy/vyrn.7z" Game.exe data.pak)
cat >"$out/www/proxy.pac" <<EOF
function FindProxyForURL(url, host) {
  if (host == "$ip") return "PROXY 127.0.0.1:$proxy_port; DIRECT";
  return "DIRECT";
}
EOF

# tinyproxy in the foreground, logging every request; with a user and
# password it answers 407 to the launcher.
start_proxy() {  # start_proxy [USER PASSWORD]
  {
    echo "Port $proxy_port"
    echo "Listen 127.0.0.1"
    echo "Timeout 60"
    echo "MaxClients 64"
    echo "LogLevel Info"
    echo "LogFile \"$proxy_log\""
    [ "$(id -u)" = 0 ] && printf 'User nobody\nGroup nogroup\n'
    [ $# = 2 ] && echo "BasicAuth $1 $2"
  } >"$out/proxy/tinyproxy.conf"
  tinyproxy -d -c "$out/proxy/tinyproxy.conf" >>"$out/proxy/stdout.log" 2>&1 &
  proxy_pid=$!
  wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$proxy_port" 2>/dev/null
}
stop_proxy() {
  [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null && wait "$proxy_pid" 2>/dev/null
  proxy_pid=
}

# The settings as Internet Options writes them: the values under Internet
# Settings and the Connections blob WinHTTP reads (version, counter, flags:
# 1 direct, 2 proxy, 4 script, 8 detection; then proxy, bypass and script
# address, each a length and ANSI text).
settings_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
le32() { printf '%08x' "$1" | sed -E 's/(..)(..)(..)(..)/\4\3\2\1/'; }
text_field() { le32 ${#1}; printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
reg_set() { "$VYRN_WINE" reg add "$settings_key$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1; }
write_settings() {  # write_settings PROXY BYPASS PAC
  local flags=1 counter=$((${counter:-1} + 1))
  [ -n "$1" ] && flags=$((flags | 2))
  [ -n "$3" ] && flags=$((flags | 4))
  reg_set "" ProxyEnable REG_DWORD "$([ -n "$1" ] && echo 1 || echo 0)"
  reg_set "" ProxyServer REG_SZ "$1"
  reg_set "" ProxyOverride REG_SZ "$2"
  if [ -n "$3" ]; then
    reg_set "" AutoConfigURL REG_SZ "$3"
  else
    "$VYRN_WINE" reg delete "$settings_key" /v AutoConfigURL /f >/dev/null 2>&1
  fi
  reg_set '\Connections' DefaultConnectionSettings REG_BINARY \
    "$(le32 70)$(le32 $counter)$(le32 $flags)$(text_field "$1")$(text_field "$2")$(text_field "$3")$(printf '0%.0s' {1..64})"
}
routes() { "$VYRN_WINE" "$probe" "$@" 2>/dev/null | tr -d '\r' | tee -a "$out/probe.txt"; }
route_is() { grep -qxF "route $1: $2" "$out/probe.txt"; }

package="http://$ip:$server_port/proxy/vyrn.7z"
proxy="127.0.0.1:$proxy_port"


echo "== 1. manual settings with a bypass list, read back through WinHTTP"
write_settings "$proxy" "*.direct.test;<local>" ""
routes "$package" "https://cdn.direct.test/a.7z" "http://intranet/a.7z" "http://127.0.0.1:$api_port/" "https://$ip/"
check "WinHTTP gives the settings back" grep -qF "settings: autodetect=0 pac=[] proxy=[$proxy] bypass=[*.direct.test;<local>]" "$out/probe.txt"
check "the package server's host takes the proxy" route_is "$package" "$proxy"
check "HTTPS takes the same proxy" route_is "https://$ip/" "$proxy"
check "the bypass entry goes direct" route_is "https://cdn.direct.test/a.7z" DIRECT
check "a name without a dot goes direct (<local>)" route_is "http://intranet/a.7z" DIRECT
check "loopback goes direct" route_is "http://127.0.0.1:$api_port/" DIRECT

echo "== 2. a PAC file served by nginx"
write_settings "" "" "http://$ip:$server_port/proxy.pac"
routes "$package" "http://other.test/a.7z"
# The script says "PROXY p; DIRECT": where WinHTTP gives the whole answer
# (WinHttpGetProxyForUrlEx) both entries come; Wine 8 has no proxy resolver
# (WinHttpCreateProxyResolver fails), and the older call stops at the DIRECT.
proxy_then_direct() { route_is "$package" "$proxy, DIRECT" || route_is "$package" "$proxy"; }
check "the script picks the proxy for the package server" proxy_then_direct
route_is "$package" "$proxy, DIRECT" && echo "the whole answer, DIRECT included" || echo "the older call's answer: no DIRECT"
check "the script sends another host direct" route_is "http://other.test/a.7z" DIRECT
check "WinHTTP fetched the script from nginx" grep -q '^GET /proxy.pac .*status=200' "$out/nginx/logs/access.log"
write_settings "" "" "http://$ip:$server_port/missing.pac"
routes "http://$ip:$server_port/other.7z"
check "a script that cannot be fetched gives no answer" grep -qF "script http://$ip:$server_port/other.7z: answered=0" "$out/probe.txt"
check "without one the way is DIRECT, as on Windows" route_is "http://$ip:$server_port/other.7z" DIRECT

echo "== 3. the proxy down, then up: the install finishes through it"
write_settings "$proxy" "<local>" ""
api_names_package "$api_port" "$package"
mkdir -p "$out/launcher"
cp "$launcher" "$out/launcher/"
exe=$out/launcher/$(basename "$launcher")
VYRN_DBWIN_READER=$reader wine_debug_capture_start "$out/debug.log" || exit 1
"$VYRN_WINE" "$exe" &
pid=$!
check "the route is named once for the package server" wait_until 60 log_has "网络代理：http://$ip:$server_port -> $proxy (系统设置)"
check "the player is told the proxy cannot be reached" wait_until 60 log_has "无法连接代理服务器 $proxy，"
shot proxy_down.png
check "the screenshot shows the label's text" label_shows_text proxy_down.png
check "nothing reached the package server" test -z "$(package_lines)"
start_proxy
check "the install finishes once the proxy is up" wait_until 180 log_has "解压缩成功！"
check "the game is the package's" cmp -s "$out/launcher/vyrn/Game.exe" "$game"
total=$(package_lines | wc -l)
# nginx logs a request without Via as "via=[-]".
direct=$(package_lines | grep -c 'via=\[-\]')
ranged=$(package_lines | grep -c 'range=\[bytes=')
echo "package requests: $total, without Via: $direct, ranged: $ranged"
check "every package request came through the proxy" test "$total" -gt 0 -a "$direct" = 0
# How many connections the transfer takes is the tuner's call: near a server
# whose limit_rate sends each request's first second at once it may keep one.
# Every one of them came through the proxy (above); the count is shown.
echo "transfer requests: $((total - 1)), ranged: $ranged"
check "the transfer came after the size query" test "$total" -ge 2
check "the proxy logged them" test "$(grep -c "GET http://$ip:$server_port/proxy/vyrn.7z" "$proxy_log")" -ge "$total"
check "the route was worked out once" test "$(log | grep -c "网络代理：http://$ip:$server_port")" = 1
# The launcher waits at the login window: ended in this session's own prefix,
# so that the next start is not turned away as a second instance.
"$VYRN_WINE" taskkill /f /im "$(basename "$launcher")" >/dev/null 2>&1
timeout 20 tail --pid="$pid" -f /dev/null
pid=
stop_proxy

echo "== 4. over HTTPS: a proxy that asks for credentials, then none"
start_proxy vyrn secret
rm -rf "$out/launcher/vyrn" "$out/launcher/vyrn.cache"*
api_names_package "$api_port" "https://$ip:$tls_port/proxy/vyrn.7z"
mark=$(($(log | wc -l) + 1))
"$VYRN_WINE" "$exe" &
pid=$!
check "the player is told the proxy wants credentials" wait_until 60 log_has_since "$mark" "代理服务器需要身份验证，"
shot proxy_auth.png
check "the screenshot shows the label's text" label_shows_text proxy_auth.png
check "the two waits read differently" not cmp -s <(convert "$out/proxy_down.png" -crop 560x18+360+611 gray:-) \
  <(convert "$out/proxy_auth.png" -crop 560x18+360+611 gray:-)
check "nothing reached the package server over TLS" test -z "$(package_lines | grep 'tls=\[on\]')"
stop_proxy
start_proxy
check "the install finishes through the tunnel" wait_until 180 log_has_since "$mark" "解压缩成功！"
tunnels=$(grep -c "Request (file descriptor [0-9]*): CONNECT $ip:$tls_port" "$proxy_log")
echo "CONNECT tunnels: $tunnels, TLS requests: $(package_lines | grep -c 'tls=\[on\]')"
check "the package came over TLS through CONNECT tunnels" test "$tunnels" -ge 2

[ "$failures" = 0 ]
