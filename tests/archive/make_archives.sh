#!/bin/bash
# Builds the test archives with 7-Zip's own 7zz into the given folder, at test
# time, so no archive is kept in the repository.
set -euo pipefail
out=$1
sevenzip=${2:-7zz}
rm -rf "$out"
mkdir -p "$out"
cd "$out"

z() { "$sevenzip" a -bso0 -bsp0 "$@"; }

# A small installation: nested folders, empty file and folder, Chinese names,
# one file large enough for several progress reports.
mkdir -p tree/bin/plugins/deep tree/empty_folder "tree/游戏数据/存档"
printf 'config=1\n' >tree/config.ini
: >tree/empty.txt
printf 'plugin\n' >tree/bin/plugins/deep/plugin.dat
printf '中文内容\n' >"tree/游戏数据/说明.txt"
printf 'save\n' >"tree/游戏数据/存档/一.sav"
seq 1 400000 >tree/bin/numbers.txt
(cd tree && z -t7z -m0=LZMA2 -ms=on ../tree.7z .)

# An executable through the BCJ2 filter, its streams packed by LZMA2 / LZMA.
mkdir -p exe
cp "$(command -v "$sevenzip")" exe/Game.exe
(cd exe && z -t7z -m0=BCJ2 -m1=LZMA2 -m2=LZMA -m3=LZMA -mb0:1 -mb0s1:2 -mb0s2:3 ../bcj2.7z Game.exe)

# The same two files through every coder and filter the module carries, one
# archive each: an executable for the branch filters, text for the rest.
mkdir -p methods/files
head -c 400000 exe/Game.exe >methods/files/Game.exe
seq 1 50000 >methods/files/numbers.txt
m() { local name=$1; shift; (cd methods/files && z -t7z "$@" "../$name.7z" .); }
m copy -m0=Copy
m lzma -m0=LZMA
m ppmd -m0=PPMd
m bzip2 -m0=BZip2
m deflate -m0=Deflate
m delta -m0=Delta:4 -m1=LZMA2
m bcj -m0=BCJ -m1=LZMA2
m arm64 -m0=ARM64 -m1=LZMA2
m arm -m0=ARM -m1=LZMA2
m armt -m0=ARMT -m1=LZMA2
m ppc -m0=PPC -m1=LZMA2
m sparc -m0=SPARC -m1=LZMA2
m ia64 -m0=IA64 -m1=LZMA2

# Only empty items: nothing to unpack at all.
mkdir -p empties/folder
: >empties/nothing.txt
(cd empties && z -t7z ../empties.7z .)

# Failures.
(cd tree && z -t7z -pSecret ../password.7z config.ini)
(cd tree && z -tzip ../zip.zip config.ini) && mv zip.zip zip-renamed.7z
head -c 100 tree.7z >truncated.7z
# Stored (no compression), then a byte of the file's data flipped: a CRC error.
(cd tree && z -t7z -mx0 ../stored.7z config.ini)
cp stored.7z corrupt.7z
printf 'X' | dd of=corrupt.7z bs=1 seek=34 conv=notrunc status=none

# Items that point outside the output folder.
mkdir -p trav/inner
printf 'outside\n' >trav/evil.txt
printf 'inside\n' >trav/inner/good.txt
(cd trav/inner && z -t7z -spf ../../traversal-relative.7z good.txt ../evil.txt)
(cd trav && z -t7z -spf ../traversal-absolute.7z inner/good.txt "$out/trav/evil.txt")

# An update whose Game.exe comes first (no exe filter, stored), then a data
# file whose stored bytes are damaged: a CRC failure after Game.exe was written.
mkdir -p late
for i in $(seq 1 100); do printf 'new game '; done >late/Game.exe
seq 1 2000 >late/data.bin
(cd late && z -t7z -mx0 -mf=off -ms=off ../late-crc.7z Game.exe data.bin)
game_size=$(stat -c %s late/Game.exe)
printf 'X' | dd of=late-crc.7z bs=1 seek=$((32 + game_size + 100)) conv=notrunc status=none
