#!/usr/bin/env bash
# The Windows suites that start processes, run several at once under Wine,
# as on a busy machine: each copy in a working folder of its own, each run
# bounded in time. A run that fails prints the end of its output; the exit
# status is 1 if any run failed or ran out of time.
# pages_loader_test is among them for its start alone: a suite that Wine
# cannot start ends in a few milliseconds with nothing printed but Wine's
# errors, and such a start is what load brings out.
# Usage: tests/wine_under_load.sh win32|win64 [COPIES] (from the clone's root).
# The width's Wine server is started when it is not up (ctest's last test
# stops it), and left running: qv_wine_stop in scripts/lib/wine.sh ends it.
set -uo pipefail
width=${1:?win32 or win64}
copies=${2:-4}
limit=${QV_WINE_LOAD_SECONDS:-400}
source scripts/lib/wine.sh
qv_wine_start "$width" || exit 2
tests="build/$width/tests"
suites=(qvcfg_edit_test qvcfg_test pages_loader_test)
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
pids=()
names=()
for suite in "${suites[@]}"; do
  [ -f "$tests/$suite.exe" ] || { echo "$tests/$suite.exe is missing: build the $width preset first"; exit 2; }
  for copy in $(seq 1 "$copies"); do
    run="$work/$suite.$copy"
    mkdir -p "$run"
    (cd "$run" && exec timeout -k 10 "$limit" "$QV_WINE_LOADER" "$OLDPWD/$tests/$suite.exe" \
      --gtest_brief=1 >"$run.log" 2>&1) &
    pids+=($!)
    names+=("$suite.$copy")
  done
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    # A run that passed ran its tests (not none, nor a program that did not start).
    grep -q '^\[  PASSED  \] [1-9]' "$work/${names[$i]}.log" || {
      status=1
      echo "---- $width ${names[$i]} ran no tests"
      tail -20 "$work/${names[$i]}.log"
    }
  else
    code=$?
    status=1
    echo "---- $width ${names[$i]} failed (exit $code$([ "$code" -eq 124 ] && echo ": out of time"))"
    grep -E '^\[  FAILED|Failure|error|Error' "$work/${names[$i]}.log" | head -30
    tail -20 "$work/${names[$i]}.log"
  fi
done
[ "$status" -eq 0 ] && echo "$width: ${#pids[@]} runs of ${suites[*]} at once under Wine passed"
exit $status
