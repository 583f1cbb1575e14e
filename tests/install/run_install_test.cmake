# The installation test: installs a built module into a fresh prefix,
# configures and builds the host project beside this file against that
# prefix, as a host's developer would, and runs its hosts on a preset.
#   cmake -DQV_MODULE_BUILD=DIR -DQV_WORK=DIR [-DQV_TOOLCHAIN=FILE]
#         [-DQV_EMULATOR=a|b|c] [-DQV_GENERATOR=NAME] [-DQV_USE_PKG_CONFIG=ON]
#         -P run_install_test.cmake
# With -DQV_PREFIX=DIR instead of QV_MODULE_BUILD, the prefix is one already
# there (an unpacked release archive), used as it is.
# QV_EMULATOR is the command that runs the host's programs (Wine), its
# arguments separated by "|".
cmake_minimum_required(VERSION 3.16)

set(here ${CMAKE_CURRENT_LIST_DIR})
if(QV_PREFIX)
  set(prefix ${QV_PREFIX})
else()
  set(prefix ${QV_WORK}/prefix)
endif()
set(host_build ${QV_WORK}/host)
string(REPLACE "|" ";" emulator "${QV_EMULATOR}")
if(NOT QV_GENERATOR)
  set(QV_GENERATOR "Unix Makefiles")
endif()

function(run what)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY;OUTPUT" "COMMAND" ${ARGN})
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${QV_WORK})
  endif()
  execute_process(COMMAND ${ARG_COMMAND} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${ARG_COMMAND}\n${out}\n${err}")
  endif()
  message(STATUS "${what}: done")
  if(ARG_OUTPUT)
    set(${ARG_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
endfunction()

file(REMOVE_RECURSE ${QV_WORK})
file(MAKE_DIRECTORY ${QV_WORK})

if(NOT QV_PREFIX)
  run("install into ${prefix}" COMMAND ${CMAKE_COMMAND} --install ${QV_MODULE_BUILD} --prefix ${prefix})
endif()

# What a prefix must hold for a host's developer.
foreach(file include/qv_config_avc_mfx.h
             lib/cmake/qv_config_avc_mfx/qv_config_avc_mfx-config.cmake
             lib/pkgconfig/qv_config_avc_mfx.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()

set(configure ${CMAKE_COMMAND} -S ${here} -B ${host_build} -G ${QV_GENERATOR}
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix} -DQV_USE_PKG_CONFIG=${QV_USE_PKG_CONFIG})
if(QV_TOOLCHAIN)
  # A cross build finds packages only under its root paths: the prefix is one.
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${QV_TOOLCHAIN} -DCMAKE_FIND_ROOT_PATH=${prefix})
  # pkg-config must not see the build machine's own .pc files.
  set(pkg_env PKG_CONFIG_LIBDIR=${prefix}/lib/pkgconfig PKG_CONFIG_PATH=)
else()
  set(pkg_env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig)
endif()
run("configure the host project" COMMAND ${CMAKE_COMMAND} -E env ${pkg_env} ${configure})
if(QV_TOOLCHAIN)
  # A host's cross build with the toolchain file needs mingw-w64 alone: it
  # neither looks for Wine nor runs anything under it.
  file(STRINGS ${host_build}/CMakeCache.txt wine REGEX "^QV_WINE")
  if(wine)
    message(FATAL_ERROR "the toolchain file looked for Wine in a host's build: ${wine}")
  endif()
endif()
run("build the host project" COMMAND ${CMAKE_COMMAND} --build ${host_build})

# The loading host changes the bit rate of a copy of the preset; the file
# must then be the expected one byte for byte: only that value changed, its
# comments, unknown key and other section kept.
configure_file(${here}/broadcast.cfg ${host_build}/broadcast.cfg COPYONLY)
run("loading host" COMMAND ${emulator} ${host_build}/loading_host${QV_EXE_SUFFIX} broadcast.cfg
  WORKING_DIRECTORY ${host_build} OUTPUT loaded)
if(NOT loaded MATCHES "module 9\\.5\\.7\\.2154: broadcast\\.cfg has bit_rate 8000000, 1920x1080")
  message(FATAL_ERROR "the loading host read something else:\n${loaded}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${host_build}/broadcast.cfg ${here}/broadcast.expected.cfg
  RESULT_VARIABLE differs)
if(differs)
  file(READ ${host_build}/broadcast.cfg saved)
  message(FATAL_ERROR "the saved preset differs from broadcast.expected.cfg:\n${saved}")
endif()

# The linked host finds the module through the link, not by loading it
# (natively through the run path that the CMake package gives, or the
# library path that a pkg-config user sets).
set(linked_env "")
if(QV_USE_PKG_CONFIG AND NOT QV_TOOLCHAIN)
  set(linked_env ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/lib)
endif()
run("linked host" COMMAND ${linked_env} ${emulator} ${host_build}/linked_host${QV_EXE_SUFFIX} broadcast.cfg
  WORKING_DIRECTORY ${host_build} OUTPUT linked)
if(NOT linked MATCHES "linked module 9\\.5\\.7\\.2154: broadcast\\.cfg has bit_rate 6000000")
  message(FATAL_ERROR "the linked host read something else:\n${linked}")
endif()
message(STATUS "${loaded}${linked}")
