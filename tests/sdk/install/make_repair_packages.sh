#!/bin/bash
# Makes the packages the repair tests fetch by range, with 7-Zip's own 7zz,
# into the folder nginx serves (FOLDER/repair and FOLDER/noranges).
#
# v1.7z: eight files of 2 MiB of incompressible bytes plus a small program,
# in solid blocks of at most 4 MiB unpacked, so each block holds two of the
# data files and packs to a little over 4 MiB. v2.7z: the same names and
# sizes, one file's bytes changed (another version; stored, as only its
# header matters). tree.7z: empty folders,
# Chinese names and a 0-byte file.
set -euo pipefail
out=$1
sevenzip=${2:-7zz}
z() { "$sevenzip" a -bso0 -bsp0 "$@"; }
# openssl keeps writing until head is done: its broken pipe is expected.
bytes() { head -c "$2" < <(openssl enc -aes-128-ctr -nosalt -pass "pass:$1" </dev/zero 2>/dev/null); }

repair=$out/repair
rm -rf "$repair" "$out/noranges"
mkdir -p "$repair/files/data" "$repair/v2/data" "$out/noranges"
printf 'MZ game stand-in\n' >"$repair/files/Game.exe"
for i in 1 2 3 4 5 6 7 8; do bytes "data$i" 2097152 >"$repair/files/data/part$i.pak"; done
(cd "$repair/files" && z -t7z -m0=LZMA2 -mx=1 -mmt=1 -ms=4m ../v1.7z Game.exe data)
cp "$repair/v1.7z" "$out/noranges/v1.7z"

cp -r "$repair/files/." "$repair/v2"
bytes other 2097152 >"$repair/v2/data/part5.pak"
(cd "$repair/v2" && z -t7z -m0=Copy -ms=4m ../v2.7z Game.exe data)

mkdir -p "$repair/tree/empty_folder" "$repair/tree/游戏数据/存档/空的"
: >"$repair/tree/empty.txt"
printf '中文内容\n' >"$repair/tree/游戏数据/说明.txt"
printf 'save\n' >"$repair/tree/游戏数据/存档/一.sav"
(cd "$repair/tree" && z -t7z -m0=LZMA2 -ms=on ../tree.7z .)
