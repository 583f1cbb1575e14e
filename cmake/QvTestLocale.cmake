# The locale tests run under de_DE.UTF-8, a locale with a decimal comma.
# Natively the build compiles it into a folder of its own (found through
# LOCPATH), so that no system-wide locale is needed; when it cannot (no
# localedef or no de_DE source, package "locales"), the test is told why and
# skips with that reason. Windows (Wine) has German_Germany.1252 built in.
#   QV_TEST_LOCALE_ENVIRONMENT  the test's environment
#   QV_TEST_LOCALE_TARGET       the target that compiles the locale, if any
set(QV_TEST_LOCALE_TARGET "")
if(WIN32)
  set(QV_TEST_LOCALE_ENVIRONMENT "")
  return()
endif()

set(qv_locale_dir ${CMAKE_BINARY_DIR}/locale)
find_program(QV_LOCALEDEF localedef)
set(qv_locale_source "")
if(QV_LOCALEDEF)
  foreach(dir /usr/share/i18n/locales /usr/local/share/i18n/locales)
    if(EXISTS ${dir}/de_DE)
      set(qv_locale_source ${dir}/de_DE)
      break()
    endif()
  endforeach()
endif()

if(NOT QV_LOCALEDEF)
  set(qv_missing "no localedef to compile de_DE.UTF-8 (Debian package locales)")
elseif(NOT qv_locale_source)
  set(qv_missing "no de_DE locale source in /usr/share/i18n/locales (Debian package locales)")
else()
  set(qv_missing "")
endif()

if(qv_missing)
  message(STATUS "locale_test will skip: ${qv_missing}")
  set(QV_TEST_LOCALE_ENVIRONMENT "QV_TEST_LOCALE_MISSING=${qv_missing}")
  return()
endif()

add_custom_command(
  OUTPUT ${qv_locale_dir}/de_DE.UTF-8/LC_NUMERIC
  COMMAND ${CMAKE_COMMAND} -E make_directory ${qv_locale_dir}
  COMMAND ${QV_LOCALEDEF} -i de_DE -f UTF-8 ${qv_locale_dir}/de_DE.UTF-8
  DEPENDS ${qv_locale_source}
  COMMENT "Compiling the de_DE.UTF-8 locale for the locale tests"
  VERBATIM)
add_custom_target(qv_test_locale DEPENDS ${qv_locale_dir}/de_DE.UTF-8/LC_NUMERIC)
set(QV_TEST_LOCALE_TARGET qv_test_locale)
set(QV_TEST_LOCALE_ENVIRONMENT "LOCPATH=${qv_locale_dir};LC_ALL=de_DE.UTF-8")
