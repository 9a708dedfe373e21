# shellcheck shell=bash
# How scripts/test counts one ctest run, and its closing table and line.
#
# ctest's own summary counts a skipped test among the passed and says nothing
# when it found no tests; here a skip is a skip, a skip whose prerequisite
# scripts/setup installs is a failure (the set-up broke), and a suite without
# tests is a failure.

# Tests that skip themselves when a program is missing, and the Debian
# package that brings it.
declare -A VYRN_SKIP_PREREQUISITE=(
  [browser_origin_tests]=chromium
)

# ctest_counts LOG [SETUP_PACKAGES_FILE]: reads one ctest run's output and
# prints "PASSED FAILED SKIPPED" on its first line, then one line per note
# ("failed: WHAT" or "skipped: WHAT"). Without a summary line (ctest did not
# get that far) the run counts as one failure.
ctest_counts() {
  local log=$1 packages=${2:-}
  local total="" failed="" skipped=() disabled=() name kind notes=() pkg
  if grep -q 'No tests were found' "$log"; then
    echo "0 1 0"
    echo "failed: no tests were found"
    return 0
  fi
  read -r failed total < <(sed -n 's/.*tests passed, \([0-9][0-9]*\) tests\{0,1\} failed out of \([0-9][0-9]*\).*/\1 \2/p' "$log" | tail -n1)
  if [ -z "$total" ]; then
    echo "0 1 0"
    echo "failed: ctest ended without a summary"
    return 0
  fi
  # "The following tests did not run:" lists "  3 - NAME (Skipped)" and
  # "(Disabled)"; ctest counts the skipped among the passed, the disabled not at all.
  while read -r kind name; do
    if [ "$kind" = Skipped ]; then skipped+=("$name"); else disabled+=("$name"); fi
  done < <(awk '
    /^The following tests did not run:/ { on = 1; next }
    on && /^[[:space:]]+[0-9]+ - .* \((Skipped|Disabled)\)$/ {
      kind = $NF; gsub(/[()]/, "", kind)
      line = $0; sub(/^[[:space:]]+[0-9]+ - /, "", line); sub(/ \([A-Za-z]+\)$/, "", line)
      print kind, line; next
    }
    on { on = 0 }' "$log")
  local passed=$((total - failed - ${#skipped[@]})) skip_count=${#disabled[@]}
  for name in "${skipped[@]}"; do
    pkg=${VYRN_SKIP_PREREQUISITE[$name]:-}
    if [ -n "$pkg" ] && [ -n "$packages" ] && grep -qxF "$pkg" "$packages"; then
      failed=$((failed + 1))
      notes+=("failed: $name skipped, but scripts/setup installs $pkg")
    else
      skip_count=$((skip_count + 1))
      notes+=("skipped: $name")
    fi
  done
  for name in "${disabled[@]}"; do notes+=("skipped: $name (disabled)"); done
  # "The following tests FAILED:" lists "  2 - NAME (Failed|Timeout|Not Run|...)".
  while IFS= read -r name; do notes+=("failed: $name"); done < <(awk '
    /^The following tests FAILED:/ { on = 1; next }
    on && /^[[:space:]]+[0-9]+ - / { line = $0; sub(/^[[:space:]]+[0-9]+ - /, "", line); print line; next }
    on { on = 0 }' "$log")
  echo "$passed $failed $skip_count"
  [ ${#notes[@]} = 0 ] || printf '%s\n' "${notes[@]}"
}

# summary_table RESULTS_DIR: every stage with its seconds, the slowest first,
# then the notes, then the closing "N passed, N failed, N skipped" line.
# Each *.result file holds "SECONDS<TAB>PASSED<TAB>FAILED<TAB>SKIPPED<TAB>NAME"
# on its first line and the stage's notes after it.
summary_table() {
  local dir=$1 f secs p f_ s name passed=0 failed=0 skipped=0
  printf '%8s  %-40s %s\n' seconds stage result
  for f in "$dir"/*.result; do
    [ -e "$f" ] || continue
    head -n1 "$f"
  done | sort -t $'\t' -k1,1 -rn | while IFS=$'\t' read -r secs p f_ s name; do
    local verdict=ok
    [ "$f_" != 0 ] && verdict="FAILED ($f_)"
    [ "$f_" = 0 ] && [ "$s" != 0 ] && verdict="ok, $s skipped"
    [ $((p + f_ + s)) -gt 1 ] && verdict="$verdict; $p passed"
    printf '%8s  %-40s %s\n' "$secs" "$name" "$verdict"
  done
  for f in "$dir"/*.result; do
    [ -e "$f" ] || continue
    IFS=$'\t' read -r secs p f_ s name <"$f"
    passed=$((passed + p)) failed=$((failed + f_)) skipped=$((skipped + s))
    local note
    while IFS= read -r note; do
      # "failed: WHAT" -> "failed: STAGE: WHAT" (stage names may hold a "/").
      printf '%s: %s: %s\n' "${note%%: *}" "$name" "${note#*: }"
    done < <(tail -n +2 "$f")
  done
  echo "$passed passed, $failed failed, $skipped skipped"
}

# failure_excerpts LOGS_DIR: the first lines of each test failure in the
# stage logs (GoogleTest's "file:line: Failure" and what follows it), so that
# a run whose output is read from its end still says what went wrong.
failure_excerpts() {
  local log
  for log in "$1"/*.log; do
    [ -e "$log" ] || continue
    grep -aq ': Failure$' "$log" || continue
    echo "-- $(basename "$log" .log):"
    awk '/: Failure$/ { left = 10 } left > 0 { print "   " $0; left-- }' "$log" | head -n 40
  done
}
