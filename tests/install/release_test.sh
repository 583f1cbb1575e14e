#!/usr/bin/env bash
# Checks the archives that scripts/release made in OUTDIR, as a host's
# developer receives them:
#   - SHA256SUMS names exactly the three archives and their sums hold;
#   - each archive unpacks into one folder named as it, holding exactly the
#     files listed below (a symbolic link marked "@");
#   - the programs and modules are stripped (no symbol table, no debug
#     sections), the modules with a debug link to the .debug file beside them,
#     which holds the debug information;
#   - the installation test's host project builds against the unpacked Linux
#     archive, through its CMake package and through its pkg-config file, and
#     its hosts run; a host linked by hand with pkg-config's flags and the
#     README's run path starts; the unpacked qvcfg finds its module;
#   - under Wine, each unpacked qvcfg.exe loads the DLL beside it, and given
#     the DLL of the other archive says which width that one is.
#   bash tests/install/release_test.sh OUTDIR   (from the root of the tree)
set -euo pipefail
root="$PWD"
out="$(cd "$1" && pwd)"
version="$(sed -n 's/^project(qv_config_avc_mfx VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
name="qv_config_avc_mfx-$version"
work="$out/check"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "release_test: $*" >&2; failures=$((failures + 1)); }

# ---- Checksums -------------------------------------------------------------
archives="$name-linux-x86_64.tar.gz
$name-win32.zip
$name-win64.zip"
listed="$(awk '{print $2}' "$out/SHA256SUMS" | sed 's/^\*//' | sort)"
[ "$listed" = "$archives" ] || fail "SHA256SUMS lists: $listed"
(cd "$out" && sha256sum --check --quiet SHA256SUMS) || fail "a checksum does not hold"

# ---- File lists ------------------------------------------------------------
common="CHANGELOG.md
LICENSE
README.md
include/qv_config_avc_mfx.h"
windows="$common
bin/qv_config_avc_mfx.dll
bin/qv_config_avc_mfx.dll.debug
bin/qvcfg.exe
lib/libqv_config_avc_mfx.dll.a
lib/qv_config_avc_mfx.def
lib/qv_config_avc_mfx.lib"
linux="$common
bin/qvcfg
lib/cmake/qv_config_avc_mfx/qv_config_avc_mfx-config-version.cmake
lib/cmake/qv_config_avc_mfx/qv_config_avc_mfx-config.cmake
lib/cmake/qv_config_avc_mfx/qv_config_avc_mfx-targets-release.cmake
lib/cmake/qv_config_avc_mfx/qv_config_avc_mfx-targets.cmake
lib/libqv_config_avc_mfx.so@
lib/pkgconfig/qv_config_avc_mfx.pc
lib/qv_config_avc_mfx.so
lib/qv_config_avc_mfx.so.debug
share/bash-completion/completions/qvcfg
share/man/man1/qvcfg.1"

for kind in win32 win64 linux-x86_64; do
  case "$kind" in
    linux-x86_64) archive="$name-$kind.tar.gz" expected="$linux" ;;
    *) archive="$name-$kind.zip" expected="$windows" ;;
  esac
  mkdir -p "$work/$kind"
  (cd "$work/$kind" && cmake -E tar xf "$out/$archive")
  top="$(ls -A "$work/$kind")"
  [ "$top" = "$name-$kind" ] || { fail "$archive unpacks into '$top'"; continue; }
  got="$(cd "$work/$kind/$top" && find . \( -type f -o -type l \) -printf '%P %y\n' |
         sed 's/ f$//; s/ l$/@/' | LC_ALL=C sort)"
  want="$(echo "$expected" | LC_ALL=C sort)"
  if [ "$got" != "$want" ]; then
    fail "$archive holds other files than expected:"
    diff <(echo "$want") <(echo "$got") >&2 || true
  fi
  cmp -s "$root/LICENSE" "$work/$kind/$top/LICENSE" || fail "$archive: LICENSE differs from the tree's"
done

# ---- Stripped binaries -----------------------------------------------------
# stripped OBJDUMP FILE [debuglink]: no symbols, no debug sections.
stripped() {
  local objdump=$1 file=$2 sections
  sections="$("$objdump" -h "$file")"
  if grep -q ' \.debug_' <<<"$sections"; then fail "$file has debug sections"; fi
  if [ "${3:-}" = debuglink ] && ! grep -q ' \.gnu_debuglink ' <<<"$sections"; then
    fail "$file has no debug link to its .debug file"
  fi
  if [ "$("$objdump" -t "$file" 2>/dev/null | sed -n '/^SYMBOL TABLE:/,$p' | sed 1d | grep -v '^$' || true)" != "no symbols" ]; then
    fail "$file has a symbol table"
  fi
}
# has_debug OBJDUMP FILE: the .debug file holds the debug information. The
# section list is read whole first: piped into grep -q, which stops at the
# first match, objdump could be cut off mid-write and, under pipefail, fail
# the check of a file that holds it.
has_debug() { grep -q ' \.debug_info ' <<<"$("$1" -h "$2")" || fail "$2 holds no debug information"; }

for width in win32 win64; do
  [ "$width" = win32 ] && objdump=i686-w64-mingw32-objdump || objdump=x86_64-w64-mingw32-objdump
  bin="$work/$width/$name-$width/bin"
  stripped "$objdump" "$bin/qv_config_avc_mfx.dll" debuglink
  stripped "$objdump" "$bin/qvcfg.exe"
  has_debug "$objdump" "$bin/qv_config_avc_mfx.dll.debug"
done
linux_prefix="$work/linux-x86_64/$name-linux-x86_64"
stripped objdump "$linux_prefix/lib/qv_config_avc_mfx.so" debuglink
stripped objdump "$linux_prefix/bin/qvcfg"
has_debug objdump "$linux_prefix/lib/qv_config_avc_mfx.so.debug"

# ---- The unpacked Linux archive in use ---------------------------------------
for way in OFF ON; do
  cmake -DQV_PREFIX="$linux_prefix" -DQV_WORK="$work/install-test-$way" -DQV_USE_PKG_CONFIG=$way \
    -P tests/install/run_install_test.cmake >"$work/install-test-$way.log" 2>&1 ||
    { fail "the installation test (pkg-config $way) against the unpacked archive failed:"; cat "$work/install-test-$way.log" >&2; }
done
# A host linked by hand with pkg-config's flags and the run path the README
# gives starts without any library path set.
pc=(env PKG_CONFIG_PATH="$linux_prefix/lib/pkgconfig" pkg-config)
mkdir -p "$work/pkg-config-host"
# shellcheck disable=SC2046 # the flags are words
gcc -o "$work/pkg-config-host/linked_host" tests/install/linked_host.c $("${pc[@]}" --cflags --libs qv_config_avc_mfx) \
  -Wl,-rpath,"$("${pc[@]}" --variable=libdir qv_config_avc_mfx)" || fail "a pkg-config host does not build"
cp tests/install/broadcast.cfg "$work/pkg-config-host/"
linked="$(cd "$work/pkg-config-host" && env -u LD_LIBRARY_PATH ./linked_host broadcast.cfg 2>&1)" ||
  fail "a pkg-config host with the README's run path: $linked"
info="$("$linux_prefix/bin/qvcfg" info 2>&1)" || fail "unpacked qvcfg info: $info"
grep -q "^module  *$linux_prefix/bin/\.\./lib/qv_config_avc_mfx\.so$" <<<"$info" ||
  fail "unpacked qvcfg did not find the module beside it: $info"

# ---- The unpacked Windows archives under Wine --------------------------------
source scripts/lib/wine.sh
for width in win32 win64; do
  [ "$width" = win32 ] && other=win64 || other=win32
  qv_wine_start "$width"
  exe="$work/$width/$name-$width/bin/qvcfg.exe"
  version_out="$("$QV_WINE_LOADER" "$exe" --version 2>&1 | tr -d '\r')" ||
    fail "unpacked $width qvcfg.exe --version: $version_out"
  grep -q "^module $version " <<<"$version_out" || fail "unpacked $width qvcfg.exe --version: $version_out"
  bits="${other#win}"
  said="$("$QV_WINE_LOADER" "$exe" --module "$work/$other/$name-$other/bin/qv_config_avc_mfx.dll" info 2>&1 | tr -d '\r')" &&
    fail "the $width qvcfg.exe loaded the $other DLL"
  grep -q "it is a $bits-bit DLL and this qvcfg.exe is ${width#win}-bit; use the qvcfg.exe of the $other build" <<<"$said" ||
    fail "the $width qvcfg.exe with the $other DLL said: $said"
  qv_wine_stop "$width"
done

if [ "$failures" -ne 0 ]; then
  echo "release_test: $failures failures" >&2
  exit 1
fi
rm -rf "$work"
echo "release_test: the archives in $out hold what they should"
