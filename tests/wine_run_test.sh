#!/usr/bin/env bash
# The emulator tests/wine_run.sh, as ctest runs it: a test program that runs
# passes untouched, and each way a start can fail ends with its exit status
# and what it means, a run that exited 0 without its tests among them.
#   wine_run_test.sh PREFIX ARCH LOADER TEST_PROGRAM
set -u -o pipefail
here=$(dirname "$(realpath "$0")")
prefix=$1 arch=$2 loader=$3 program=$4
failures=0

# check NAME STATUS TEXT ARGUMENT...: the run ends with STATUS, and TEXT is
# the end of its standard error ("" for none at all).
check() {
  local name=$1 status=$2 text=$3
  shift 3
  local err got
  err=$(sh "$here/wine_run.sh" "$prefix" "$arch" "$loader" "$@" 2>&1 >/dev/null)
  got=$?
  if [ "$got" -ne "$status" ] || { [ -z "$text" ] && [ -n "$err" ]; } || [[ $err != *"$text"* ]]; then
    echo "FAILED $name: exit status $got (expected $status), standard error:"
    echo "$err"
    failures=$((failures + 1))
  fi
}

check "a test program that runs" 0 "" "$program" --gtest_filter=*
# cmd.exe is no test program: told it is one, it exits 0 without a report.
check "a run that never reaches its tests" 1 \
  "wine_run: exit status 0, but no test report: it ended before its tests ran after" \
  cmd /c rem --gtest_filter=*
check "a program Wine cannot open" 53 "(c0000135, a DLL was not found) after" \
  "$(dirname "$program")/no_such_program.exe" --gtest_filter=*
# Without --gtest_filter, a program that exits 0 passes without a report.
check "not a test program" 0 "" cmd /c rem

[ "$failures" -eq 0 ] && echo "wine_run.sh: all cases passed"
exit $((failures > 0))
