# A Release module ships stripped. Its debug information is compiled in (-g
# changes no code) and then moved into qv_config_avc_mfx.<ext>.debug beside
# the module, which a debuglink in the stripped file names, so that a crash
# in a host can still be read against the very file that shipped.
# QV_MODULE_SYMBOLS_FILE (a generator expression) names the file that holds
# the module's symbol table, for checks that list its symbols (nm): the
# .debug file of a Release build, the module itself otherwise.
function(qv_ship_stripped target)
  set(QV_MODULE_SYMBOLS_FILE $<TARGET_FILE:${target}> PARENT_SCOPE)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP)
    message(FATAL_ERROR "a Release module needs objcopy and strip")
  endif()
  foreach(objects ${ARGN})
    target_compile_options(${objects} PRIVATE -g)
  endforeach()
  target_compile_options(${target} PRIVATE -g)
  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_STRIP} --strip-all ${file}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Moving the debug information of ${target} into its .debug file"
    VERBATIM)
  set_property(TARGET ${target} PROPERTY QV_DEBUG_FILE ${file}.debug)
  set(QV_MODULE_SYMBOLS_FILE ${file}.debug PARENT_SCOPE)
endfunction()
