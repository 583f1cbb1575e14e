# Registers the installation test (run_install_test.cmake) in the module's
# build: once through the CMake package, once through the pkg-config file.
# A sanitized module cannot be loaded by a host built without the sanitizer,
# so those builds leave it out.
get_directory_property(qv_options DIRECTORY ${PROJECT_SOURCE_DIR} COMPILE_OPTIONS)
if("${qv_options};${CMAKE_CXX_FLAGS}" MATCHES "-fsanitize")
  return()
endif()

set(qv_install_args
  -DQV_MODULE_BUILD=${CMAKE_BINARY_DIR}
  -DQV_GENERATOR=${CMAKE_GENERATOR}
  -DQV_EXE_SUFFIX=${CMAKE_EXECUTABLE_SUFFIX})
if(CMAKE_CROSSCOMPILING)
  string(REPLACE ";" "|" qv_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  list(APPEND qv_install_args -DQV_TOOLCHAIN=${CMAKE_TOOLCHAIN_FILE} "-DQV_EMULATOR=${qv_emulator}")
endif()

foreach(qv_way package pkg_config)
  if(qv_way STREQUAL "pkg_config")
    set(qv_pkg ON)
  else()
    set(qv_pkg OFF)
  endif()
  add_test(NAME install_test.${qv_way}
    COMMAND ${CMAKE_COMMAND} ${qv_install_args}
      -DQV_WORK=${CMAKE_BINARY_DIR}/install-test/${qv_way} -DQV_USE_PKG_CONFIG=${qv_pkg}
      -P ${CMAKE_CURRENT_LIST_DIR}/run_install_test.cmake)
  # Both install into prefixes of their own; they may run side by side.
  set_tests_properties(install_test.${qv_way} PROPERTIES TIMEOUT 300)
  if(QV_WINE_FIXTURE)
    set_tests_properties(install_test.${qv_way} PROPERTIES FIXTURES_REQUIRED ${QV_WINE_FIXTURE})
  endif()
endforeach()

# The README's code samples, built against an install and run.
add_test(NAME install_test.readme
  COMMAND ${CMAKE_COMMAND} ${qv_install_args} -DQV_README=${PROJECT_SOURCE_DIR}/README.md
    -DQV_WORK=${CMAKE_BINARY_DIR}/install-test/readme
    -P ${CMAKE_CURRENT_LIST_DIR}/run_readme_test.cmake)
set_tests_properties(install_test.readme PROPERTIES TIMEOUT 300)
if(QV_WINE_FIXTURE)
  set_tests_properties(install_test.readme PROPERTIES FIXTURES_REQUIRED ${QV_WINE_FIXTURE})
endif()

# A host for the other operating system is refused the package: natively a
# Windows host cross-compiled with this tree's toolchain file (when mingw-w64
# is there), under Wine a Linux host.
if(CMAKE_CROSSCOMPILING)
  set(qv_host_toolchain "")
else()
  find_program(QV_HOST_MINGW x86_64-w64-mingw32-gcc-posix)
  set(qv_host_toolchain ${PROJECT_SOURCE_DIR}/cmake/mingw-x86_64.cmake)
endif()
if(CMAKE_CROSSCOMPILING OR QV_HOST_MINGW)
  add_test(NAME install_test.other_system
    COMMAND ${CMAKE_COMMAND} -DQV_MODULE_BUILD=${CMAKE_BINARY_DIR} -DQV_GENERATOR=${CMAKE_GENERATOR}
      -DQV_WORK=${CMAKE_BINARY_DIR}/install-test/other_system -DQV_MODULE_SYSTEM=${CMAKE_SYSTEM_NAME}
      -DQV_HOST_TOOLCHAIN=${qv_host_toolchain}
      -P ${CMAKE_CURRENT_LIST_DIR}/run_other_system_test.cmake)
  set_tests_properties(install_test.other_system PROPERTIES TIMEOUT 120)
endif()

# The tree built without its tests, as a distribution or a host's developer
# would: an installed qvcfg finds its module under any library folder, a
# build without GoogleTest or Wine (natively; once, in the g++ build: it
# builds the tree again with the default compiler).
if(NOT CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(QV_HOST_MINGW x86_64-w64-mingw32-gcc-posix)
  set(qv_mingw_toolchain "")
  if(QV_HOST_MINGW)
    set(qv_mingw_toolchain ${PROJECT_SOURCE_DIR}/cmake/mingw-x86_64.cmake)
  endif()
  add_test(NAME install_test.libdir
    COMMAND ${CMAKE_COMMAND} -DQV_SOURCE=${PROJECT_SOURCE_DIR} -DQV_GENERATOR=${CMAKE_GENERATOR}
      -DQV_WORK=${CMAKE_BINARY_DIR}/install-test/libdir -DQV_MINGW_TOOLCHAIN=${qv_mingw_toolchain}
      -P ${CMAKE_CURRENT_LIST_DIR}/run_libdir_test.cmake)
  set_tests_properties(install_test.libdir PROPERTIES TIMEOUT 300)
endif()

# qvcfg with a module of the other width (a header-only stand-in of one).
if(TARGET qvcfg)
  if(NOT WIN32)
    set(qv_other elf32.so)
    set(qv_expected "(a 32-bit library, and this qvcfg is 64-bit: use the module of a 64-bit build)")
  elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(qv_other pe32.dll)
    set(qv_expected "Windows error 193: it is a 32-bit DLL and this qvcfg.exe is 64-bit; use the qvcfg.exe of the win32 build with it")
  else()
    set(qv_other pe64.dll)
    set(qv_expected "Windows error 193: it is a 64-bit DLL and this qvcfg.exe is 32-bit; use the qvcfg.exe of the win64 build with it")
  endif()
  add_test(NAME install_test.other_width_module
    COMMAND ${CMAKE_COMMAND} -DQV_QVCFG=$<TARGET_FILE:qvcfg>
      -DQV_MODULE=${CMAKE_CURRENT_LIST_DIR}/other_width/${qv_other} "-DQV_EXPECTED=${qv_expected}"
      "-DQV_EMULATOR=${qv_emulator}" -P ${CMAKE_CURRENT_LIST_DIR}/run_width_test.cmake)
  if(QV_WINE_FIXTURE)
    set_tests_properties(install_test.other_width_module PROPERTIES FIXTURES_REQUIRED ${QV_WINE_FIXTURE})
  endif()
endif()

# A Visual C++ host's link against qv_config_avc_mfx.lib, made with clang and
# lld-link (Debian packages clang and lld) and run under Wine.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  find_program(QV_CLANG NAMES clang clang-14)
  find_program(QV_LLD_LINK NAMES lld-link lld-link-14)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(qv_msvc_target x86_64-pc-windows-msvc)
  else()
    set(qv_msvc_target i686-pc-windows-msvc)
  endif()
  if(QV_CLANG AND QV_LLD_LINK)
    add_test(NAME install_test.msvc_host
      COMMAND ${CMAKE_COMMAND} -DQV_MODULE_BUILD=${CMAKE_BINARY_DIR}
        -DQV_WORK=${CMAKE_BINARY_DIR}/install-test/msvc_host -DQV_TARGET=${qv_msvc_target}
        -DQV_CLANG=${QV_CLANG} -DQV_LLD_LINK=${QV_LLD_LINK} -DQV_DLLTOOL=${QV_LLVM_DLLTOOL}
        "-DQV_EMULATOR=${qv_emulator}" -P ${CMAKE_CURRENT_LIST_DIR}/run_msvc_host_test.cmake)
    set_tests_properties(install_test.msvc_host PROPERTIES TIMEOUT 120)
    if(QV_WINE_FIXTURE)
      set_tests_properties(install_test.msvc_host PROPERTIES FIXTURES_REQUIRED ${QV_WINE_FIXTURE})
    endif()
  endif()
endif()
