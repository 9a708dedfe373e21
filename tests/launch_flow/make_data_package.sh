#!/bin/bash
# A package of several files as other packers make them: Game.exe first (no
# exe filter), then data files of random bytes in solid blocks of their own.
# Usage: make_data_package.sh GAME_EXE OUT.7z STAGING 7ZZ OLDER_GAME_EXE
set -euo pipefail
game=$1 out=$2 staging=$3 sevenzip=$4 older=$5
rm -rf "$staging" "$out"
mkdir -p "$staging/data"
cp "$game" "$staging/Game.exe"
for i in 1 2 3 4 5 6; do head -c $((4 * 1024 * 1024)) /dev/urandom >"$staging/data/part$i.bin"; done
cd "$staging"
"$sevenzip" a -t7z -bso0 -bsp0 -mx1 -mf=off -ms=8m "$out" Game.exe data

# The same package with a byte of its third block changed: a CRC failure
# long after Game.exe was written.
bad=${out%.7z}-bad.7z
cp "$out" "$bad"
printf 'X' | dd of="$bad" bs=1 seek=$(($(stat -c %s "$out") * 3 / 4)) conv=notrunc status=none

# An update over an installed game: the game at 1.0.0.1 with three data
# files (vyrn-old.7z), and an update package with Game.exe first and two of
# the files changed, each in a solid block of its own (vyrn-update.7z).
old=${out%.7z}-old.7z update=${out%.7z}-update.7z
rm -rf "$staging-old" "$staging-update" "$old" "$update"
mkdir -p "$staging-old/data" "$staging-update/data"
cp "$older" "$staging-old/Game.exe"
cp "$game" "$staging-update/Game.exe"
for i in 1 2 3; do head -c $((1024 * 1024)) /dev/urandom >"$staging-old/data/part$i.bin"; done
for i in 1 2; do head -c $((2 * 1024 * 1024)) /dev/urandom >"$staging-update/data/part$i.bin"; done
(cd "$staging-old" && "$sevenzip" a -t7z -bso0 -bsp0 -mx1 "$old" Game.exe data)
(cd "$staging-update" && "$sevenzip" a -t7z -bso0 -bsp0 -mx1 -mf=off -ms=2m "$update" Game.exe data)
