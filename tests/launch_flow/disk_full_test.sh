#!/usr/bin/env bash
# The whole launcher under wine64 with its folder on a small tmpfs, so the
# player meets a full disk for real, in each phase of the install:
#  1. too little room for the download: the label says how much is needed
#     and free, and nothing but the size query is sent while it lasts;
#  2. grown, the download completes, but the room does not take the
#     unpacked game: the label says so again, nothing is unpacked;
#  3. grown enough by the header's count, but the many small game files
#     take more than their bytes: the extraction fails writing, keeps the
#     archive and waits again;
#  4. grown for good: the same archive is unpacked, and the game is logged
#     into and started.
# A screenshot of the label in each wait stays in OUT_DIR.
#   disk_full_test.sh LAUNCHER.exe API_PORT HTTP_PORT NGINX_PREFIX GAME.exe LOGIN_COMPLETE.exe DBWIN_READER.exe LOGIN_SITE OUT_DIR
# Needs the right to mount a tmpfs; exits 77 (skipped) without it.
set -uo pipefail
launcher=$1 api_port=$2 http_port=$3 nginx=$4 game=$5 login_complete=$6 reader=$7 site=$8 out=$9
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

folder=$out/launcher
umount -l "$folder" 2>/dev/null
rm -rf "$out"
mkdir -p "$folder" "$out/package/tiny"
if ! mount -t tmpfs -o size=64m vyrn-test "$folder" 2>"$out/mount.err"; then
  echo "no tmpfs for a full disk: $(cat "$out/mount.err")"
  exit 77
fi
session_cleanup() { umount -l "$folder"; }
source "$here/../support/launcher_session.sh"

MiB=$((1024 * 1024))
# mount -o remount,size=: what the folder holds stays.
disk_size() { mount -o "remount,size=$1" "$folder"; }
log() { iconv -f GBK -t UTF-8 -c "$out/debug.log"; }
log_has() { log | grep -qF -- "$1"; }
# The debug lines after the last one that has TEXT.
log_after() { log | tac | sed "/$1/q" | tac; }
wait_for() {  # wait_for SECONDS COMMAND...
  local i secs=$1
  shift
  for ((i = 0; i < secs * 4; i++)); do
    "$@" 2>/dev/null && return 0
    sleep 0.25
  done
  return 1
}
short_after() { log_after "$1" | grep -q "磁盘空间不足：需要"; }
# GETs only: a HEAD opens a connection ahead of the download's requests.
package_requests() { grep -c "^GET /disk_full/vyrn.7z " "$nginx/logs/access.log"; }
shot() {
  sleep 1.5  # painted
  wine_screenshot "$out/$1" && echo "screenshot: $out/$1"
}

echo "== the package: the game, 40 MiB that pack small, and 5000 one-byte files"
cp "$game" "$out/package/Game.exe"
printf 'sleep 300\nsend {"cmd":"game_exit"}\n' >"$out/package/cue.txt"
head -c $((40 * MiB)) /dev/zero >"$out/package/data.pak"
(cd "$out/package/tiny" && seq -f 'f%g' 1 5000 | xargs -n 500 sh -c 'for f; do printf x >"$f"; done' sh)
(cd "$out/package" && 7zz a -t7z -mx=1 -bso0 -bsp0 "$out/vyrn.7z" Game.exe cue.txt data.pak tiny)
mkdir -p "$nginx/www/disk_full"
cp "$out/vyrn.7z" "$nginx/www/disk_full/vyrn.7z"
archive=$(stat -c %s "$out/vyrn.7z")
unpacked=$(du -sb --apparent-size "$out/package" | cut -f1)
echo "archive $archive bytes, unpacked $unpacked bytes"

cp "$launcher" "$folder/"
exe=$folder/$(basename "$launcher")
used=$(du -sb "$folder" | cut -f1)
# The downloader asks for the archive twice over (pieces ahead wait in a
# side file) and a 16 MiB margin; the extraction for the unpacked bytes and
# the same margin.
margin=$((16 * MiB))
download_room=$((2 * archive + margin))
extract_room=$((unpacked + margin))

api_names_package "$api_port" "http://127.0.0.1:$http_port/disk_full/vyrn.7z"
requests_before=$(package_requests)

echo "== 1. too little room for the download"
disk_size $((used + 4 * MiB))
VYRN_DBWIN_READER=$reader wine_debug_capture_start "$out/debug.log" || exit 1
"$VYRN_WINE" "$exe" &
pid=$!
check "the player is told the disk is full" wait_for 60 log_has "磁盘空间不足：需要"
shot download_disk_full.png
sleep 7  # two more looks at the volume
check "only the size query was sent (got $(($(package_requests) - requests_before)))" \
  test "$(($(package_requests) - requests_before))" = 1
check "no attempt began" not log_has "OnDownloadStart"

echo "== 2. room for the download, not for the unpacked game"
disk_size $((used + download_room + 4 * MiB))
check "the download completes" wait_for 120 log_has "OnDownloadSucc"
check "the player is told the disk is full again" wait_for 30 short_after OnDownloadSucc
shot extract_disk_full.png
check "the archive is kept" test -f "$folder/vyrn.cache"
check "nothing was unpacked" test ! -e "$folder/vyrn"
downloaded=$(package_requests)

echo "== 3. room by the header's count, but the small files take a page each"
disk_size $((used + archive + extract_room + 2 * MiB))
check "the extraction fails writing" wait_for 120 log_has "磁盘或读写错误，保留压缩文件，稍后重新解压"
check "the archive is kept" test -f "$folder/vyrn.cache"
check "the player is told the disk is full once more" wait_for 30 short_after "磁盘或读写错误"
shot extract_write_failed.png

echo "== 4. room for good: the same archive is unpacked and the game starts"
disk_size $((used + archive + extract_room + 64 * MiB))
check "the extraction succeeds" wait_for 120 log_has "解压缩成功！"
check "the archive was not fetched again" test "$(package_requests)" = "$downloaded"
check "the login window opens" wait_for 60 log_has "LoginWindow Notify"
"$VYRN_WINE" "$login_complete" "$site/?code=disk&hnTag=tag&state=s" 60
check "the login ends" test $? = 0
check "the game starts" wait_for 60 test -s "$folder/vyrn/command_line.txt"
check "the game is the package's" cmp -s "$folder/vyrn/Game.exe" "$game"
if timeout 60 tail --pid="$pid" -f /dev/null; then wait "$pid"; code=$?; else code=running; fi
pid=
check "the launcher ends with exit code 0 after the game's exit (got $code)" test "$code" = 0
check "the archive is gone" test ! -e "$folder/vyrn.cache"

[ "$failures" = 0 ]
