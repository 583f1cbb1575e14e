# Every code sample of README.md, compiled and run, so that none can rot:
# the C host sample and the CMake lines are taken out of the README (a fenced
# block of any other language, or a second one of these, fails the test),
# built against a fresh install of the module with warnings as errors, and
# run (under Wine for Windows):
#   - beside its module, from a working folder that holds a file of the
#     module's name that is not the module: it loads its own and changes the
#     preset, which must then be broadcast.expected.cfg byte for byte;
#   - alone, from a working folder that holds a genuine module: it must not
#     load that one, and fails;
#   - the linked host of the CMake lines (linked_host.c) loads the preset.
#   cmake -DQV_README=FILE -DQV_MODULE_BUILD=DIR -DQV_WORK=DIR [-DQV_TOOLCHAIN=FILE]
#         [-DQV_EMULATOR=a|b|c] [-DQV_GENERATOR=NAME] [-DQV_EXE_SUFFIX=.exe]
#         -P run_readme_test.cmake
cmake_minimum_required(VERSION 3.16)

set(here ${CMAKE_CURRENT_LIST_DIR})
set(prefix ${QV_WORK}/prefix)
set(project ${QV_WORK}/project)
set(host_build ${QV_WORK}/host)
string(REPLACE "|" ";" emulator "${QV_EMULATOR}")
if(NOT QV_GENERATOR)
  set(QV_GENERATOR "Unix Makefiles")
endif()
if(QV_EXE_SUFFIX STREQUAL ".exe")
  set(module_file qv_config_avc_mfx.dll)
else()
  set(module_file qv_config_avc_mfx.so)
endif()

# ---- The samples, out of the README --------------------------------------
file(READ ${QV_README} rest)
set(c_sample "")
set(cmake_sample "")
while(TRUE)
  string(FIND "${rest}" "\n```" open)
  if(open EQUAL -1)
    break()
  endif()
  math(EXPR after "${open} + 4")
  string(SUBSTRING "${rest}" ${after} -1 rest)
  string(FIND "${rest}" "\n" eol)
  string(SUBSTRING "${rest}" 0 ${eol} language)
  math(EXPR after "${eol} + 1")
  string(SUBSTRING "${rest}" ${after} -1 rest)
  string(FIND "${rest}" "\n```" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "README.md: a ```${language} block is never closed")
  endif()
  math(EXPR length "${close} + 1")
  string(SUBSTRING "${rest}" 0 ${length} body)
  math(EXPR after "${close} + 4")
  string(SUBSTRING "${rest}" ${after} -1 rest)
  if(language STREQUAL "c" AND c_sample STREQUAL "")
    set(c_sample "${body}")
  elseif(language STREQUAL "cmake" AND cmake_sample STREQUAL "")
    set(cmake_sample "${body}")
  else()
    message(FATAL_ERROR "README.md: a ```${language} block that no test compiles; "
      "extend tests/install/run_readme_test.cmake to build it")
  endif()
endwhile()
if(c_sample STREQUAL "" OR cmake_sample STREQUAL "")
  message(FATAL_ERROR "README.md lacks its C host sample or its CMake lines")
endif()

file(REMOVE_RECURSE ${QV_WORK})
file(MAKE_DIRECTORY ${project})
file(WRITE ${project}/host.c "${c_sample}")
file(WRITE ${project}/readme.cmake "${cmake_sample}")
file(COPY ${here}/linked_host.c ${here}/record_layout.h DESTINATION ${project})
file(WRITE ${project}/CMakeLists.txt [[
cmake_minimum_required(VERSION 3.16)
project(readme_host C)
set(CMAKE_C_STANDARD 11)
set(CMAKE_C_STANDARD_REQUIRED ON)
add_compile_options(-Wall -Wextra -Werror)
add_executable(host host.c)               # the README's C sample
add_executable(other_host linked_host.c)  # a host that links instead
include(readme.cmake)                     # the README's CMake lines
]])

function(run what)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY;OUTPUT;RESULT" "COMMAND" ${ARGN})
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${QV_WORK})
  endif()
  execute_process(COMMAND ${ARG_COMMAND} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(ARG_RESULT)
    set(${ARG_RESULT} "${result}" PARENT_SCOPE)
  elseif(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${ARG_COMMAND}\n${out}\n${err}")
  endif()
  if(ARG_OUTPUT)
    set(${ARG_OUTPUT} "${out}${err}" PARENT_SCOPE)
  endif()
endfunction()

# ---- Built against a fresh install ----------------------------------------
run("install into ${prefix}" COMMAND ${CMAKE_COMMAND} --install ${QV_MODULE_BUILD} --prefix ${prefix})
set(configure ${CMAKE_COMMAND} -S ${project} -B ${host_build} -G ${QV_GENERATOR}
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix})
if(QV_TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${QV_TOOLCHAIN} -DCMAKE_FIND_ROOT_PATH=${prefix})
endif()
run("configure the README's host project" COMMAND ${configure})
run("build the README's host project" COMMAND ${CMAKE_COMMAND} --build ${host_build})

# ---- Beside its module; a decoy of the module's name in the working folder --
set(work ${QV_WORK}/work)
file(MAKE_DIRECTORY ${work})
configure_file(${here}/broadcast.cfg ${work}/broadcast.cfg COPYONLY)
configure_file(${QV_README} ${work}/${module_file} COPYONLY)
run("the README's host" COMMAND ${emulator} ${host_build}/host${QV_EXE_SUFFIX} broadcast.cfg
  WORKING_DIRECTORY ${work} OUTPUT said)
if(NOT said MATCHES "module 9\\.5\\.7\\.2154: broadcast\\.cfg has bit_rate 8000000")
  message(FATAL_ERROR "the README's host said:\n${said}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${work}/broadcast.cfg ${here}/broadcast.expected.cfg
  RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the preset the README's host saved differs from broadcast.expected.cfg")
endif()
run("the README's linked host" COMMAND ${emulator} ${host_build}/other_host${QV_EXE_SUFFIX} broadcast.cfg
  WORKING_DIRECTORY ${work} OUTPUT said)
if(NOT said MATCHES "linked module 9\\.5\\.7\\.2154: broadcast\\.cfg has bit_rate 6000000")
  message(FATAL_ERROR "the README's linked host said:\n${said}")
endif()

# ---- Alone; a genuine module in the working folder -------------------------
set(planted ${QV_WORK}/planted)
file(MAKE_DIRECTORY ${planted} ${QV_WORK}/alone)
file(COPY ${host_build}/host${QV_EXE_SUFFIX} DESTINATION ${QV_WORK}/alone)
file(COPY ${host_build}/${module_file} DESTINATION ${planted})
configure_file(${here}/broadcast.cfg ${planted}/broadcast.cfg COPYONLY)
run("the README's host without its module" COMMAND ${emulator} ${QV_WORK}/alone/host${QV_EXE_SUFFIX} broadcast.cfg
  WORKING_DIRECTORY ${planted} OUTPUT said RESULT result)
if(NOT result EQUAL 1 OR NOT said MATCHES "no usable module beside the host")
  message(FATAL_ERROR "the README's host, alone, loaded the module in its working folder (${result}):\n${said}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${planted}/broadcast.cfg ${here}/broadcast.cfg
  RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the README's host, alone, changed the preset through the planted module")
endif()
message(STATUS "the README's samples build and run")
