# qvcfg given a module of the other width says which width it is and what
# to use instead, beside the system's own reason.
#   cmake -DQV_QVCFG=FILE -DQV_MODULE=FILE -DQV_EXPECTED=TEXT [-DQV_EMULATOR=a|b]
#         -P run_width_test.cmake
cmake_minimum_required(VERSION 3.16)
string(REPLACE "|" ";" emulator "${QV_EMULATOR}")
execute_process(COMMAND ${emulator} ${QV_QVCFG} --module ${QV_MODULE} info
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
string(FIND "${err}" "${QV_EXPECTED}" at)
if(NOT result EQUAL 2 OR at EQUAL -1)
  message(FATAL_ERROR "qvcfg --module ${QV_MODULE} info: ${result}\n${out}${err}\nexpected: ${QV_EXPECTED}")
endif()
message(STATUS "${err}")
