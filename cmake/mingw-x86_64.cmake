# Cross-compiles the 64-bit Windows module (PE32+) with mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QV_MINGW_PREFIX x86_64-w64-mingw32)
set(QV_WINE_LOADER wine64)
set(QV_WINE_ARCH win64)
set(QV_WINE_PREFIX_SUFFIX "64")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
