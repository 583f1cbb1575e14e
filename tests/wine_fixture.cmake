# Under Wine, the tests need the build's Wine prefix prepared and its server
# kept up (or Wine's background processes hold ctest's pipes open): the
# fixture QV_WINE_FIXTURE does that before the first test that requires it
# and stops the server after the last, so that a hand-run
# `ctest --preset win32` needs nothing started first. A server that
# scripts/test already started is simply reused.
set(QV_WINE_FIXTURE "")
if(NOT CMAKE_CROSSCOMPILING OR NOT QV_WINE_ARCH)
  return()
endif()
set(QV_WINE_FIXTURE wine)

set(qv_wine_sh "source scripts/lib/wine.sh && qv_wine")
add_test(NAME wine_start COMMAND bash -c "${qv_wine_sh}_start ${QV_WINE_ARCH}"
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
add_test(NAME wine_stop COMMAND bash -c "${qv_wine_sh}_stop ${QV_WINE_ARCH}"
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# The emulator itself (tests/wine_run.sh): what a failed start says.
add_test(NAME wine_run_test COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wine_run_test.sh ${QV_WINE_PREFIX}
  ${QV_WINE_ARCH} ${QV_WINE} $<TARGET_FILE:pages_loader_test>)
set_tests_properties(wine_run_test PROPERTIES FIXTURES_REQUIRED wine)
