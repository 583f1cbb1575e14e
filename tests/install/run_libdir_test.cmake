# The tree built as a distribution or a host's developer builds it, without
# its tests:
#   - an installed qvcfg finds its module wherever the install put it: the
#     tree is configured as a distribution would (prefix /usr, which on
#     Debian gives the library folder lib/x86_64-linux-gnu; then
#     CMAKE_INSTALL_LIBDIR=lib64), without GoogleTest, built and installed,
#     and the installed bin/qvcfg must load the installed module by itself;
#   - a build that is not Release has no .debug file, and --component debug
#     says so;
#   - configured with its tests but without GoogleTest, it stops and names
#     -DQV_BUILD_TESTS=OFF;
#   - with QV_MINGW_TOOLCHAIN, the Windows module configures without its
#     tests and without looking for Wine.
#   cmake -DQV_SOURCE=DIR -DQV_WORK=DIR [-DQV_GENERATOR=NAME] [-DQV_MINGW_TOOLCHAIN=FILE]
#         -P run_libdir_test.cmake
cmake_minimum_required(VERSION 3.16)

set(build ${QV_WORK}/build)
if(NOT QV_GENERATOR)
  set(QV_GENERATOR "Unix Makefiles")
endif()
file(REMOVE_RECURSE ${QV_WORK})
file(MAKE_DIRECTORY ${QV_WORK})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${ARGN}\n${out}\n${err}")
  endif()
  set(run_out "${out}${err}" PARENT_SCOPE)
endfunction()

# Installs the configured build into ROOT (as DESTDIR would) and runs its qvcfg.
function(check_install root libdir)
  run("build" ${CMAKE_COMMAND} --build ${build} --target qvcfg -j 4)
  run("install" ${CMAKE_COMMAND} --install ${build} --prefix ${root}/usr)
  if(NOT EXISTS ${root}/usr/${libdir}/qv_config_avc_mfx.so)
    message(FATAL_ERROR "the module is not in ${root}/usr/${libdir}")
  endif()
  execute_process(COMMAND ${root}/usr/bin/qvcfg info RESULT_VARIABLE result
    OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  if(NOT result EQUAL 0 OR NOT out MATCHES "module +${root}/usr/bin/\\.\\./${libdir}/qv_config_avc_mfx\\.so\n")
    message(FATAL_ERROR "installed with the library folder ${libdir}, qvcfg info: ${result}\n${out}${err}")
  endif()
  message(STATUS "${libdir}: qvcfg finds its module")
endfunction()

# A distribution's configuration; GoogleTest may not even be looked for.
run("configure" ${CMAKE_COMMAND} -S ${QV_SOURCE} -B ${build} -G ${QV_GENERATOR}
  -DQV_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_INSTALL_PREFIX=/usr)
file(STRINGS ${build}/CMakeCache.txt libdir REGEX "^CMAKE_INSTALL_LIBDIR:")
string(REGEX REPLACE "^[^=]*=" "" libdir "${libdir}")
check_install(${QV_WORK}/usr-root ${libdir})

run("install --component debug" ${CMAKE_COMMAND} --install ${build} --prefix ${QV_WORK}/debug-root
  --component debug)
if(NOT run_out MATCHES "No \\.debug file: this module \\(built without a build type\\) keeps its debug information inside")
  message(FATAL_ERROR "--component debug of a build without a .debug file said:\n${run_out}")
endif()

# Another library folder: only qvcfg's module search is compiled again.
run("configure for lib64" ${CMAKE_COMMAND} -DCMAKE_INSTALL_LIBDIR=lib64 ${build})
check_install(${QV_WORK}/lib64-root lib64)

# With the tests but without GoogleTest: stopped, with the way out.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${QV_SOURCE} -B ${QV_WORK}/no-gtest -G ${QV_GENERATOR}
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
string(REPLACE "\n" " " said "${err}")
if(result EQUAL 0 OR NOT said MATCHES "GoogleTest .*-DQV_BUILD_TESTS=OFF")
  message(FATAL_ERROR "configured with tests and without GoogleTest (${result}):\n${err}")
endif()

# The Windows module without its tests needs mingw-w64 alone.
if(QV_MINGW_TOOLCHAIN)
  run("configure the Windows module without tests" ${CMAKE_COMMAND} -S ${QV_SOURCE} -B ${QV_WORK}/dll
    -G ${QV_GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${QV_MINGW_TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release
    -DQV_BUILD_TESTS=OFF)
  file(STRINGS ${QV_WORK}/dll/CMakeCache.txt wine REGEX "^QV_WINE")
  if(wine)
    message(FATAL_ERROR "the Windows module without tests looked for Wine: ${wine}")
  endif()
endif()
