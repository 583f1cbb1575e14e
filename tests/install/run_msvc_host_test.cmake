# The import library for Visual C++ hosts: the installed
# lib/qv_config_avc_mfx.lib links a host compiled for the MSVC ABI
# (clang --target=*-windows-msvc) with lld-link, with /SAFESEH for 32 bits
# as Visual C++ links by default, and the host runs against the installed
# DLL (under Wine). The only other library is an import library of
# kernel32.dll's ExitProcess made here: no Microsoft library is needed.
#   cmake -DQV_MODULE_BUILD=DIR -DQV_WORK=DIR -DQV_TARGET=i686-pc-windows-msvc
#         -DQV_CLANG=FILE -DQV_LLD_LINK=FILE -DQV_DLLTOOL=FILE
#         -DQV_EMULATOR=a|b|c -P run_msvc_host_test.cmake
cmake_minimum_required(VERSION 3.16)

set(here ${CMAKE_CURRENT_LIST_DIR})
set(prefix ${QV_WORK}/prefix)
string(REPLACE "|" ";" emulator "${QV_EMULATOR}")
file(REMOVE_RECURSE ${QV_WORK})
file(MAKE_DIRECTORY ${QV_WORK}/host)

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${QV_WORK}/host
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${ARGN}\n${out}\n${err}")
  endif()
endfunction()

run("install" ${CMAKE_COMMAND} --install ${QV_MODULE_BUILD} --prefix ${prefix})
foreach(file lib/qv_config_avc_mfx.lib lib/qv_config_avc_mfx.def)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()
run("compile for the MSVC ABI" ${QV_CLANG} --target=${QV_TARGET} -ffreestanding -fno-builtin -O1
  -Wall -Wextra -Werror -I${prefix}/include -c ${here}/msvc_host.c -o msvc_host.obj)
if(QV_TARGET MATCHES "^i686")
  set(machine i386)
  set(exit_process ExitProcess@4) # __stdcall
  set(safeseh /safeseh)
else()
  set(machine i386:x86-64)
  set(exit_process ExitProcess)
  set(safeseh "")
endif()
file(WRITE ${QV_WORK}/host/kernel32.def "LIBRARY kernel32.dll\nEXPORTS\n    ${exit_process}\n")
run("kernel32.lib" ${QV_DLLTOOL} -m ${machine} -k -d kernel32.def -l kernel32.lib)
run("link with lld-link" ${QV_LLD_LINK} /nologo /subsystem:console /nodefaultlib ${safeseh}
  /out:msvc_host.exe msvc_host.obj ${prefix}/lib/qv_config_avc_mfx.lib kernel32.lib)
file(COPY ${prefix}/bin/qv_config_avc_mfx.dll ${here}/broadcast.cfg DESTINATION ${QV_WORK}/host)
run("the host linked against qv_config_avc_mfx.lib" ${emulator} msvc_host.exe)
message(STATUS "a host linked by lld-link against qv_config_avc_mfx.lib loaded a preset")
