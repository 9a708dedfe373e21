#!/usr/bin/env bash
# check_login_seam.sh SHIPPED_EXE TEST_BUILD_EXE
# The login seam, which lets a test finish a login in a browser that cannot
# complete pages, belongs to test builds only: its debug text must be absent
# from the shipped launcher. It must be present in the test build, or the
# text looked for here has gone stale and the check proves nothing.
set -uo pipefail
marker='LoginSeam: DocumentComplete'
shipped=$1 test_build=$2
for exe in "$shipped" "$test_build"; do
  [ -f "$exe" ] || { echo "missing: $exe"; exit 1; }
done
if ! grep -aqF "$marker" "$test_build"; then
  echo "the test build $test_build has no \"$marker\": the check is stale"
  exit 1
fi
if grep -aqF "$marker" "$shipped"; then
  echo "the shipped launcher $shipped carries the login seam"
  exit 1
fi
echo "no login seam in $shipped (the test build has one)"
