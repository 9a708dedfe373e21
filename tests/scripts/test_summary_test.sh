#!/usr/bin/env bash
# How scripts/test counts a ctest run (scripts/lib/test_summary.sh), on the
# summaries ctest prints: skips are skips unless scripts/setup installs what
# the test lacked, a run without tests or without a summary fails, and the
# closing line adds every stage up, with the failures' first lines above it.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/lib/test_summary.sh"
source "$here/../support/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' cmake chromium wine64 >"$work/packages"

# counts NAME EXPECTED_FIRST_LINE EXPECTED_NOTES PACKAGES_FILE <<< CTEST_OUTPUT
counts() {
  local name=$1 want=$2 want_notes=$3 packages=$4 got
  cat >"$work/log"
  got=$(ctest_counts "$work/log" "$packages")
  check "$name: $want (got $(head -n1 <<<"$got"))" test "$(head -n1 <<<"$got")" = "$want"
  check "$name: notes" test "$(tail -n +2 <<<"$got")" = "$want_notes"
}

counts "all passed" "12 0 0" "" "$work/packages" <<'LOG'
12/12 Test #12: api_server_stop ..................   Passed    0.05 sec

100% tests passed, 0 tests failed out of 12
LOG

counts "failed, timed out and not run are failures" "3 3 0" "failed: a (Failed)
failed: b (Not Run)
failed: c (Timeout)" "$work/packages" <<'LOG'
50% tests passed, 3 tests failed out of 6

The following tests FAILED:
	  2 - a (Failed)
	  4 - b (Not Run)
	  5 - c (Timeout)
LOG

# ctest counts the skipped test among its passed ones.
counts "a skip of a test without a known prerequisite" "4 0 1" "skipped: odd_tests" "$work/packages" <<'LOG'
100% tests passed, 0 tests failed out of 5

The following tests did not run:
	  3 - odd_tests (Skipped)
LOG

counts "chromium installed by setup: its skip fails" "4 1 0" \
  "failed: browser_origin_tests skipped, but scripts/setup installs chromium" "$work/packages" <<'LOG'
100% tests passed, 0 tests failed out of 5

The following tests did not run:
	  3 - browser_origin_tests (Skipped)
LOG

printf 'cmake\n' >"$work/no-chromium"
counts "chromium not among setup's packages: a skip" "4 0 1" "skipped: browser_origin_tests" "$work/no-chromium" <<'LOG'
100% tests passed, 0 tests failed out of 5

The following tests did not run:
	  3 - browser_origin_tests (Skipped)
LOG

counts "disabled tests are skips, outside ctest's total" "2 1 2" "skipped: s
skipped: d (disabled)
failed: f (Failed)" "$work/packages" <<'LOG'
75% tests passed, 1 tests failed out of 4

The following tests did not run:
	  2 - s (Skipped)
	  5 - d (Disabled)

The following tests FAILED:
	  3 - f (Failed)
LOG

counts "no tests found" "0 1 0" "failed: no tests were found" "$work/packages" <<'LOG'
Test project /tmp/build
No tests were found!!!
LOG

counts "no summary (ctest killed)" "0 1 0" "failed: ctest ended without a summary" "$work/packages" <<'LOG'
 1/40 Test  #1: api_server_start .................   Passed    0.31 sec
LOG

# The closing table: slowest first, notes under it, the counts added up.
mkdir -p "$work/results"
printf '12.5\t1\t0\t0\tbuild linux\n' >"$work/results/a.result"
printf '200.0\t40\t1\t1\ttests linux\nfailed: x_tests\nskipped: y_tests\n' >"$work/results/b.result"
printf '3.0\t0\t1\t0\tend-to-end launch (scripts/run)\nfailed: exit 1\n' >"$work/results/c.result"
table=$(summary_table "$work/results")
echo "$table"
check "stages slowest first" test "$(sed -n '2,4p' <<<"$table" | awk '{print $1}' | tr '\n' ' ')" = "200.0 12.5 3.0 "
check "each note names its stage" grep -qxF "failed: tests linux: x_tests" <<<"$table"
check "a failed check names its stage, a / in it too" grep -qxF "failed: end-to-end launch (scripts/run): exit 1" <<<"$table"
check "the last line adds all stages up" test "$(tail -n1 <<<"$table")" = "41 passed, 2 failed, 1 skipped"

# What went wrong, above the table: each failing stage log's GoogleTest
# failures, at most ten lines each; logs without one say nothing.
mkdir -p "$work/logs"
{
  echo '[ RUN      ] A.B'
  echo 'a_test.cpp:12: Failure'
  seq 1 20 | sed 's/^/detail /'
} >"$work/logs/tests linux.log"
printf '[  PASSED  ] 3 tests.\n' >"$work/logs/build linux.log"
excerpts=$(failure_excerpts "$work/logs")
check "excerpts name the failing stage only" test "$(grep -c '^-- ' <<<"$excerpts")" = 1
check "an excerpt starts at the failure" grep -qxF "   a_test.cpp:12: Failure" <<<"$excerpts"
check "an excerpt is ten lines" test "$(grep -c '^   ' <<<"$excerpts")" = 10

[ "$failures" = 0 ]
