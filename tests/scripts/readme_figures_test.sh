#!/usr/bin/env bash
# Every figure the READMEs record says when and on what machine it was
# measured (scripts/lib/readme_figures.sh): first on small pages that show
# what the check takes and what it refuses, then on the tree's own READMEs
# and SUPPORT.md. Last, the root README's length and its two commands.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
figures=$root/scripts/lib/readme_figures.sh
source "$here/../support/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# page NAME <<< MARKDOWN: writes a page to check
page() { cat >"$work/$1.md"; }

page undated <<'MD'
# Timings

The whole suite took 10 min 8 s.
MD
page no_machine <<'MD'
The whole suite took 10 min 8 s on 13 Dec 2026.
MD
page dated <<'MD'
A clean clone's suite took 10 min 8 s (13 Dec 2026, the project's 2-core VM).
MD
page table_under_its_date <<'MD'
Measured on 14 Dec
2026 on the project's VM, ours against aria2c:

| cap | ours MiB/s | aria2c MiB/s |
|---|---|---|
| 2 MiB/s | 13.7 | 14.2 |
MD
page table_alone <<'MD'
Some figures.

| cap | ours MiB/s | aria2c MiB/s |
|---|---|---|
| 2 MiB/s | 13.7 | 14.2 |
MD
page behaviour_not_figures <<'MD'
The pause grows from 1 s to 60 s; the volume is looked at every 3 s and the
file the size query measured is kept. Once an answer waited 20 ms or more to
begin, each connection took its share in one request.
MD

check "an undated figure is refused" not "$figures" "$work/undated.md"
check "a dated figure without its machine is refused" not "$figures" "$work/no_machine.md"
check "a figure with its date and machine passes" "$figures" "$work/dated.md"
check "a table under its dated paragraph passes" "$figures" "$work/table_under_its_date.md"
check "a table of figures with no date above is refused" not "$figures" "$work/table_alone.md"
check "a behaviour's durations are not figures" "$figures" "$work/behaviour_not_figures.md"

mapfile -t readmes < <(cd "$root" && find . \( -name README.md -o -name SUPPORT.md \) -not -path './build/*' -not -path './.git/*' | sort)
check "the tree has READMEs to check (${#readmes[@]})" test "${#readmes[@]}" -gt 5
check "every README figure says when and where" bash -c 'cd "$1" && shift && "$@"' _ "$root" "$figures" "${readmes[@]}"

# The root README is read in a few minutes: short, with both commands near its top.
check "the root README has at most 120 lines ($(wc -l <"$root/README.md"))" test "$(wc -l <"$root/README.md")" -le 120
check "the root README names ./scripts/run before its 40th line" bash -c 'head -n 39 "$1" | grep -qF ./scripts/run' _ "$root/README.md"
check "the root README names ./scripts/test before its 40th line" bash -c 'head -n 39 "$1" | grep -qF ./scripts/test' _ "$root/README.md"

[ "$failures" = 0 ]
