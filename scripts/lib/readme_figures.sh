#!/usr/bin/env bash
# readme_figures.sh README.md...: every figure a README records (what a
# command took, a bench's MiB/s, an "a s → b s" change) must say when and on
# what machine it was measured, in its own paragraph or, for a table, in the
# paragraph just above it. Prints each paragraph that does not, with its
# file, and exits 1 if there was one.
set -uo pipefail
status=0
for file in "$@"; do
  awk -v file="$file" '
    BEGIN {
      RS = ""; FS = "\n"; bad = 0
      figure = "(^|[^A-Za-z])took (about |only |just )?[0-9]|measured (on|in|at|with) |[0-9] min [0-9]+ s|[0-9] s → [0-9]|MiB/s \\|"
      when = "[0-9][0-9]? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[ \n]+20[0-9][0-9]"
      where = "machine|VM|[Ff]resh root|clean clone"
    }
    {
      text = $0; gsub(/\n/, " ", text)
      table = (text ~ /^[ ]*\|/)
      dated = (text ~ when) || (table && previous ~ when)
      placed = (text ~ where) || (table && previous ~ where)
      if (text ~ figure && !(dated && placed)) {
        printf "%s: a figure without %s, in the paragraph \"%s\"\n", file, (dated ? "its machine" : "its date"), substr($1, 1, 70)
        bad = 1
      }
      previous = text
    }
    END { exit bad }
  ' "$file" || status=1
done
exit $status
