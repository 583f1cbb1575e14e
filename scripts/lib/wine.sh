# A Wine prefix of the build's own, and a persistent wineserver for the time
# of the Windows tests: without it Wine's background processes inherit the
# test's output pipes and keep ctest waiting.
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

qv_wine_start() {
  mkdir -p "$WINEPREFIX"
  # A server that is already running is fine too.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine wineboot --init </dev/null >/dev/null 2>&1 || true
}

qv_wine_stop() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
