# What `cmake --install` puts under the prefix for a host's developer:
#   include/qv_config_avc_mfx.h
#   the module (bin/ on Windows, with lib/libqv_config_avc_mfx.dll.a to link
#     against; lib/ natively, with the link lib/libqv_config_avc_mfx.so)
#   lib/cmake/qv_config_avc_mfx/  the CMake package:
#       find_package(qv_config_avc_mfx CONFIG) gives
#       qv_config_avc_mfx::headers            the header's folder only, for a
#                                             host that loads the module at
#                                             run time
#       qv_config_avc_mfx::qv_config_avc_mfx  the module to link against, with
#                                             the header's folder
#   lib/pkgconfig/qv_config_avc_mfx.pc  the same for pkg-config
# and, with `--component debug`, the module's .debug file beside it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QV_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME})

add_library(qv_config_avc_mfx_headers INTERFACE)
set_target_properties(qv_config_avc_mfx_headers PROPERTIES EXPORT_NAME headers)
target_include_directories(qv_config_avc_mfx_headers INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(qv_config_avc_mfx INTERFACE qv_config_avc_mfx_headers)
add_library(qv_config_avc_mfx::headers ALIAS qv_config_avc_mfx_headers)
add_library(qv_config_avc_mfx::qv_config_avc_mfx ALIAS qv_config_avc_mfx)

install(TARGETS qv_config_avc_mfx qv_config_avc_mfx_headers
  EXPORT qv_config_avc_mfx_targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/qv_config_avc_mfx.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# On Windows, for a host built with Visual C++: the import library
# qv_config_avc_mfx.lib, made from the module's export list (the same .def
# the module is linked with), and that .def file itself, from which any other
# linker's tool makes its own (`lib /def:`). llvm-dlltool writes the short
# import library that Microsoft's own tools write; mingw-w64's dlltool writes
# one whose 32-bit objects are not marked safe for SEH, which a 32-bit host
# linked with /SAFESEH (the Visual C++ default) refuses.
if(WIN32)
  find_program(QV_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
  if(NOT QV_LLVM_DLLTOOL)
    message(FATAL_ERROR "the Windows build needs llvm-dlltool (Debian package llvm) "
      "for the import library qv_config_avc_mfx.lib")
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(qv_dlltool_machine i386:x86-64)
  else()
    set(qv_dlltool_machine i386)
  endif()
  set(qv_def ${PROJECT_SOURCE_DIR}/module/qv_config_avc_mfx.def)
  set(qv_implib ${PROJECT_BINARY_DIR}/lib/qv_config_avc_mfx.lib)
  add_custom_command(OUTPUT ${qv_implib}
    COMMAND ${QV_LLVM_DLLTOOL} -m ${qv_dlltool_machine} -d ${qv_def} -D qv_config_avc_mfx.dll -l ${qv_implib}
    DEPENDS ${qv_def}
    COMMENT "Making the import library qv_config_avc_mfx.lib for Visual C++ hosts"
    VERBATIM)
  add_custom_target(qv_config_avc_mfx_lib ALL DEPENDS ${qv_implib})
  install(FILES ${qv_implib} ${qv_def} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# Where an installed qvcfg finds the module, relative to its own folder:
# beside it on Windows, in the library folder natively (lib, lib64,
# lib/x86_64-linux-gnu with a /usr prefix on Debian, or what
# CMAKE_INSTALL_LIBDIR says).
if(WIN32)
  set(QV_MODULE_DIR_FROM_BINDIR "")
else()
  file(RELATIVE_PATH QV_MODULE_DIR_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
endif()

get_target_property(qv_debug_file qv_config_avc_mfx QV_DEBUG_FILE)
if(qv_debug_file)
  if(WIN32)
    set(qv_module_dir ${CMAKE_INSTALL_BINDIR})
  else()
    set(qv_module_dir ${CMAKE_INSTALL_LIBDIR})
  endif()
  install(FILES ${qv_debug_file} DESTINATION ${qv_module_dir}
    COMPONENT debug EXCLUDE_FROM_ALL)
else()
  # Only a Release module is stripped; any other keeps its debug
  # information inside, and the component has nothing to install.
  if(CMAKE_BUILD_TYPE)
    set(qv_module_kind "this ${CMAKE_BUILD_TYPE} module")
  else()
    set(qv_module_kind "this module (built without a build type)")
  endif()
  install(CODE "message(STATUS \"No .debug file: ${qv_module_kind} keeps its debug information inside (configure with -DCMAKE_BUILD_TYPE=Release for a stripped module and its .debug file)\")"
    COMPONENT debug EXCLUDE_FROM_ALL)
endif()

install(EXPORT qv_config_avc_mfx_targets
  NAMESPACE qv_config_avc_mfx::
  FILE qv_config_avc_mfx-targets.cmake
  DESTINATION ${QV_PACKAGE_DIR})
configure_package_config_file(cmake/qv_config_avc_mfx-config.cmake.in
  ${PROJECT_BINARY_DIR}/package/qv_config_avc_mfx-config.cmake
  INSTALL_DESTINATION ${QV_PACKAGE_DIR})
# Same major version; the check also refuses a package of the other width
# (a 32-bit module in a 64-bit host's build, and the reverse) and, before
# that, one built for another operating system (a Windows install in a Linux
# host's build, and the reverse), so that find_package passes over it to
# look further and names it as "version 9.5.7.2154 (Windows)".
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/qv_config_avc_mfx-version-width.cmake
  COMPATIBILITY SameMajorVersion)
file(READ ${PROJECT_BINARY_DIR}/package/qv_config_avc_mfx-version-width.cmake qv_version_width)
file(READ ${PROJECT_SOURCE_DIR}/cmake/qv_config_avc_mfx-version-system.cmake.in qv_version_system)
string(CONFIGURE "${qv_version_system}" qv_version_system @ONLY)
file(WRITE ${PROJECT_BINARY_DIR}/package/qv_config_avc_mfx-config-version.cmake
  "${qv_version_system}\n${qv_version_width}")
install(FILES
  ${PROJECT_BINARY_DIR}/package/qv_config_avc_mfx-config.cmake
  ${PROJECT_BINARY_DIR}/package/qv_config_avc_mfx-config-version.cmake
  DESTINATION ${QV_PACKAGE_DIR})

# The .pc file finds the prefix from its own folder, so that an install
# with `--prefix DIR` (or a moved prefix) needs no rewriting.
set(qv_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QV_PC_PREFIX_FROM_PCFILEDIR /qv/${qv_pc_dir} /qv)
string(REGEX REPLACE "/$" "" QV_PC_PREFIX_FROM_PCFILEDIR "${QV_PC_PREFIX_FROM_PCFILEDIR}")
# -lqv_config_avc_mfx: on Windows the import library
# lib/libqv_config_avc_mfx.dll.a; natively the development link
# lib/libqv_config_avc_mfx.so to the module (which has no "lib" prefix, the
# name it is loaded by).
set(QV_PC_LIBS "-L\${libdir} -lqv_config_avc_mfx")
if(NOT WIN32)
  install(CODE "file(CREATE_LINK qv_config_avc_mfx.so
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/libqv_config_avc_mfx.so\" SYMBOLIC)")
endif()
configure_file(cmake/qv_config_avc_mfx.pc.in ${PROJECT_BINARY_DIR}/package/qv_config_avc_mfx.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/qv_config_avc_mfx.pc DESTINATION ${qv_pc_dir})
