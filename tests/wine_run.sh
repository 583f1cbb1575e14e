#!/bin/sh
# The emulator ctest runs the Windows test programs with (set in
# cmake/mingw-common.cmake): Wine in the build's prefix of that width.
# Usage: tests/wine_run.sh PREFIX ARCH LOADER PROGRAM [ARGUMENT...]
#
# When Wine cannot start a program (a system DLL that does not load or
# initialise, a server out of file descriptors), the process ends within
# milliseconds with a Windows status, or even with 0, and with Wine's errors
# off without a word; ctest shows neither the exit status nor anything else.
# So Wine's errors stay on (WINEDEBUG=fixme-all unless WINEDEBUG is set), a
# GoogleTest program (ctest gives it --gtest_filter) writes its report to a
# file of this run's own, and a run fails that exits 0 without one: it never
# ran its tests. A run that fails ends with one line more on standard error:
# the exit status, what it means when it is a status Wine ends a start with,
# how long the run took and whether the prefix's wineserver was there.
prefix=$1 arch=$2 loader=$3
shift 3
export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG="${WINEDEBUG:-fixme-all}"
report=""
for argument in "$@"; do
  case $argument in --gtest_filter=*) report=yes ;; esac
done
if [ -n "$report" ]; then
  work=$(mktemp -d) || exit 2
  trap 'rm -rf "$work"' EXIT
  report="$work/report.json"
  set -- "$@" "--gtest_output=json:Z:$report" # Z: is the Linux root under Wine
fi
start=$(date +%s%N)
"$loader" "$@"
status=$?
ms=$((($(date +%s%N) - start) / 1000000))
if [ "$status" -eq 0 ]; then
  if [ -z "$report" ] || [ -s "$report" ]; then
    exit 0
  fi
  what="exit status 0, but no test report: it ended before its tests ran"
  status=1
else
  # Under Wine a Windows exit code reaches Linux as its low byte.
  case $status in
    5) meaning="c0000005, an access violation" ;;
    31) meaning="c000011f, too many open files" ;;
    53) meaning="c0000135, a DLL was not found" ;;
    66) meaning="c0000142, a DLL failed to initialise" ;;
    *) if [ "$status" -gt 128 ]; then meaning="Wine ended by signal $((status - 128))"; else meaning=""; fi ;;
  esac
  what="exit status $status${meaning:+ ($meaning)}"
fi

# The server's socket is /tmp/DIR/server-DEV-INODE/socket, DEV and INODE the
# prefix's, in hexadecimal; Debian's Wine names DIR in PREFIX/wineserver,
# Wine's own build uses .wine-UID.
server="has no socket"
if ids=$(stat -c '%d %i' "$prefix" 2>/dev/null); then
  name=$(printf 'server-%x-%x' "${ids% *}" "${ids#* }")
  for dir in "$(cat "$prefix/wineserver" 2>/dev/null)" ".wine-$(id -u)"; do
    [ -n "$dir" ] && [ -S "/tmp/$dir/$name/socket" ] && server="has its socket (/tmp/$dir/$name)"
  done
fi
echo "wine_run: $what after $ms ms; the prefix's wineserver $server" >&2
exit "$status"
