# A host built for another operating system must not find the installed
# package: the CMake package refuses it as it refuses one of the other width,
# naming the system it is for, and find_package goes on to fail.
#   cmake -DQV_MODULE_BUILD=DIR -DQV_WORK=DIR -DQV_MODULE_SYSTEM=Linux|Windows
#         [-DQV_HOST_TOOLCHAIN=FILE] [-DQV_GENERATOR=NAME] -P run_other_system_test.cmake
# QV_HOST_TOOLCHAIN cross-compiles the host (a Windows host against a Linux
# install); without it the host is a native one (against a Windows install).
cmake_minimum_required(VERSION 3.16)

set(prefix ${QV_WORK}/prefix)
if(NOT QV_GENERATOR)
  set(QV_GENERATOR "Unix Makefiles")
endif()
file(REMOVE_RECURSE ${QV_WORK})
file(MAKE_DIRECTORY ${QV_WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${QV_MODULE_BUILD} --prefix ${prefix}
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install into ${prefix} failed: ${err}")
endif()

set(configure ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${QV_WORK}/host -G ${QV_GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix})
if(QV_HOST_TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${QV_HOST_TOOLCHAIN} -DCMAKE_FIND_ROOT_PATH=${prefix})
endif()
execute_process(COMMAND ${configure} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "a host for another system found the ${QV_MODULE_SYSTEM} package:\n${out}${err}")
endif()
string(REPLACE "\n" " " said "${err}")
string(REGEX REPLACE " +" " " said "${said}")
if(NOT said MATCHES "considered but not accepted: .*qv_config_avc_mfx-config\\.cmake, version: [0-9.]+ \\(${QV_MODULE_SYSTEM}\\)")
  message(FATAL_ERROR "the package was not refused as one for ${QV_MODULE_SYSTEM}:\n${err}")
endif()
message(STATUS "refused: the ${QV_MODULE_SYSTEM} package in a build for another system")
