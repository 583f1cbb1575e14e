# Cross-compiles the 32-bit Windows module (PE32) with mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QV_MINGW_PREFIX i686-w64-mingw32)
set(QV_WINE_LOADER wine)
set(QV_WINE_ARCH win32)
set(QV_WINE_PREFIX_SUFFIX "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
