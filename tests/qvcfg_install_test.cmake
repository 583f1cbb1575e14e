# Installs the build into a fresh prefix and checks what a user gets: qvcfg
# with the module it finds on its own, the bash completion and the manual
# page. Run with -DBUILD=... -DPREFIX=... -DWINDOWS=ON|OFF.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected share/bash-completion/completions/qvcfg share/man/man1/qvcfg.1 include/qv_config_avc_mfx.h)
if(WINDOWS)
  list(APPEND expected bin/qvcfg.exe bin/qv_config_avc_mfx.dll)
else()
  list(APPEND expected bin/qvcfg lib/qv_config_avc_mfx.so)
endif()
foreach(path ${expected})
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

file(READ ${PREFIX}/share/man/man1/qvcfg.1 man)
if(NOT man MATCHES "^\\.TH QVCFG 1 \"[0-9-]+\" \"qvcfg [0-9.]+\"")
  message(FATAL_ERROR "the manual page has no version in its title line")
endif()

# Natively the installed qvcfg finds the installed module by itself.
if(NOT WINDOWS)
  execute_process(COMMAND ${PREFIX}/bin/qvcfg --version RESULT_VARIABLE result OUTPUT_VARIABLE out
    ERROR_VARIABLE err TIMEOUT 30)
  if(NOT result EQUAL 0 OR NOT out MATCHES "\nmodule [0-9.]+ \\(${PREFIX}/bin/../lib/qv_config_avc_mfx.so\\)\n")
    message(FATAL_ERROR "installed qvcfg --version: ${result}\n${out}${err}")
  endif()
endif()
