# Wine prefixes of the build's own, one per Windows width (a 32-bit prefix
# cannot run 64-bit programs), and a persistent wineserver for each during
# the Windows tests: without it Wine's background processes inherit the
# test's output pipes and keep ctest waiting. The folders are the ones that
# cmake/mingw-*.cmake hand to ctest, so source this from the clone's root.
# Wine's errors stay on (only its notes of what it does not implement are
# off): when a system DLL does not load or initialise, they are the only
# word of why a program ended before it ran.
export WINEDEBUG="${WINEDEBUG:-fixme-all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# qv_wine_use win32|win64: points WINEPREFIX, WINEARCH and QV_WINE_LOADER at
# that width's prefix and loader.
qv_wine_use() {
  case "${1:-win32}" in
    win32) export WINEPREFIX="$PWD/build/wineprefix" WINEARCH=win32 QV_WINE_LOADER=wine ;;
    win64) export WINEPREFIX="$PWD/build/wineprefix64" WINEARCH=win64 QV_WINE_LOADER=/usr/lib/wine/wine64 ;;
    *) echo "qv_wine_use: win32 or win64, not '$1'" >&2; return 2 ;;
  esac
}

# qv_wine_start [win32|win64]: prepares the prefix once, starts its server.
qv_wine_start() {
  qv_wine_use "${1:-win32}" || return
  mkdir -p "$WINEPREFIX"
  # The server holds a descriptor for every file, pipe and mapped DLL of
  # every Wine process, and keeps the limit it starts with: a server that
  # Wine starts itself gets the hard limit its client has raised to, one
  # started from a shell the shell's soft limit (1024 on Debian). Out of
  # descriptors, new processes fail to load their DLLs (a test that ends in
  # milliseconds, or one that exits 0 without running), so it gets the hard
  # limit here too. A server that is already running is fine too.
  (ulimit -Sn "$(ulimit -Hn)" 2>/dev/null; wineserver -p </dev/null >/dev/null 2>&1) || true
  "$QV_WINE_LOADER" wineboot --init </dev/null >/dev/null 2>&1 || true
}

# qv_wine_stop [win32|win64]: stops that prefix's server.
qv_wine_stop() {
  qv_wine_use "${1:-win32}" || return
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
