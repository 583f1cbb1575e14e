# Shared part of the mingw-w64 toolchain files: the caller sets
# QV_MINGW_PREFIX (the compiler triplet) and QV_WINE_LOADER (the Wine loader
# that runs programs of that width).
# The -posix compilers are used because GoogleTest needs the posix thread model;
# everything is linked statically so the DLL imports only system libraries.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER   ${QV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${QV_MINGW_PREFIX}-windres)
set(CMAKE_OBJCOPY      ${QV_MINGW_PREFIX}-objcopy CACHE FILEPATH "")
set(CMAKE_STRIP        ${QV_MINGW_PREFIX}-strip CACHE FILEPATH "")
set(QV_OBJDUMP         ${QV_MINGW_PREFIX}-objdump CACHE FILEPATH "objdump for the module's PE image")

# Appended, so that a host's build can add its own roots, for instance the
# prefix the module is installed in (-DCMAKE_FIND_ROOT_PATH=PREFIX).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# This tree's own tests run the Windows programs under Wine, in a Wine
# prefix of this width of its own (a 32-bit prefix cannot run 64-bit
# programs, and a 64-bit one is a different Windows): ctest gets the prefix
# here rather than from the environment so that a hand-run ctest always uses
# the right one. QV_WINE_PREFIX is the folder that scripts/lib/wine.sh
# prepares. Any other project that cross-compiles with these files (a host's
# build) needs only mingw-w64: it gets no emulator and no Wine is looked for;
# nor is it when this tree is built without its tests.
get_filename_component(qv_tree "${CMAKE_CURRENT_LIST_DIR}/.." REALPATH)
get_filename_component(qv_source "${CMAKE_SOURCE_DIR}" REALPATH)
if(qv_source STREQUAL qv_tree AND (NOT DEFINED QV_BUILD_TESTS OR QV_BUILD_TESTS))
  find_program(QV_WINE NAMES ${QV_WINE_LOADER} PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(QV_WINE NAMES ${QV_WINE_LOADER})
  if(NOT QV_WINE)
    message(FATAL_ERROR "The tests of the Windows build run under Wine, and ${QV_WINE_LOADER} "
      "was not found (Debian packages wine, wine32:i386, wine64). Configure with "
      "-DQV_BUILD_TESTS=OFF to build the module and qvcfg.exe without them.")
  endif()
  set(QV_WINE_PREFIX "${qv_tree}/build/wineprefix${QV_WINE_PREFIX_SUFFIX}")
  # tests/wine_run.sh runs the program with Wine's errors on and, when it
  # fails, says with what exit status, after how long and whether the
  # prefix's server was up (ctest shows none of that).
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /bin/sh ${qv_tree}/tests/wine_run.sh ${QV_WINE_PREFIX} ${QV_WINE_ARCH} ${QV_WINE})
endif()
