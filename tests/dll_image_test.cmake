# What the README promises about the Windows module file, read from the file
# itself (objdump and its bytes), not through Wine:
#   - a DLL of the build's width: PE32 (32-bit) or PE32+ (64-bit);
#   - with QV_STRIPPED (Release), stripped, with a debug link;
#   - exactly one export, ZODIzeConfigGetAPIExt, at ordinal 1;
#   - imports from system DLLs only (no compiler runtime DLL to ship);
#   - one version record (resource type 16) whose fixed part holds 9.5.7.2154
#     and whose string table holds the documented fields.
# module_host_test reads the same record through GetFileVersionInfoW.
#   cmake -DQV_OBJDUMP=... -DQV_MODULE=...dll -DQV_PE_FORMAT=PE32|PE32+
#         [-DQV_STRIPPED=ON] -P dll_image_test.cmake
cmake_minimum_required(VERSION 3.16)

set(failures "")
macro(fail message)
  string(APPEND failures "  ${message}\n")
endmacro()

execute_process(COMMAND ${QV_OBJDUMP} -p ${QV_MODULE}
  RESULT_VARIABLE result OUTPUT_VARIABLE headers ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${QV_OBJDUMP} -p ${QV_MODULE} failed: ${err}")
endif()

# ---- Width and kind ----
if(QV_PE_FORMAT STREQUAL "PE32+")
  set(magic "020b")
else()
  set(magic "010b")
endif()
string(REGEX MATCH "\nMagic\t+([0-9a-f]+)\t[(]([^)]*)[)]" _ "${headers}")
if(NOT CMAKE_MATCH_1 STREQUAL magic OR NOT CMAKE_MATCH_2 STREQUAL QV_PE_FORMAT)
  fail("not a ${QV_PE_FORMAT} image: magic ${CMAKE_MATCH_1} (${CMAKE_MATCH_2})")
endif()
string(REGEX MATCH "\nCharacteristics [^\n]*\n(\t[^\n]*\n)*" characteristics "${headers}")
if(NOT characteristics MATCHES "\tDLL\n")
  fail("the image is not marked as a DLL")
endif()

# A Release module ships stripped: no symbol table, no debug sections (they
# are in its .debug file), only the debug link that names that file.
if(QV_STRIPPED)
  if(NOT characteristics MATCHES "\tsymbols stripped\n")
    fail("the Release image still has its symbol table")
  endif()
  execute_process(COMMAND ${QV_OBJDUMP} -h ${QV_MODULE} OUTPUT_VARIABLE sections)
  if(sections MATCHES " (\\.debug_[a-z_]+) ")
    fail("the Release image still has debug sections (${CMAKE_MATCH_1})")
  endif()
  if(NOT sections MATCHES " \\.gnu_debuglink ")
    fail("the Release image has no debug link to its .debug file")
  endif()
endif()

# ---- Exports ----
string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" _ "${headers}")
if(NOT CMAKE_MATCH_1 STREQUAL "1")
  fail("ordinal base '${CMAKE_MATCH_1}', not 1")
endif()
string(REGEX MATCH "Export Address Table[ \t]+([0-9a-f]+)\n" _ "${headers}")
if(NOT CMAKE_MATCH_1 STREQUAL "00000001")
  fail("export address table of '${CMAKE_MATCH_1}' entries, not 1")
endif()
# Index 0 of the name table: the first ordinal, the ordinal base.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n((\t[^\n]*\n)*)" _ "${headers}")
set(names "${CMAKE_MATCH_1}")
if(NOT names MATCHES "^\t\\[ *0\\] ZODIzeConfigGetAPIExt\n$")
  fail("the exported names are not just ZODIzeConfigGetAPIExt at the first ordinal:\n${names}")
endif()

# ---- Imports: system DLLs only ----
set(system_dlls kernel32.dll msvcrt.dll advapi32.dll ntdll.dll user32.dll ucrtbase.dll)
string(REGEX MATCHALL "\tDLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
  fail("no import table found")
endif()
set(imported "")
foreach(line ${imports})
  string(REPLACE "\tDLL Name: " "" dll "${line}")
  list(APPEND imported ${dll})
  string(TOLOWER "${dll}" dll_lower)
  if(NOT dll_lower IN_LIST system_dlls AND NOT dll_lower MATCHES "^api-ms-win-")
    fail("imports ${dll}, which is no system DLL")
  endif()
endforeach()

# ---- Version record ----
# One resource of type 16 (RT_VERSION).
string(REGEX MATCHALL "Entry: ID: 0x000010," version_types "${headers}")
list(LENGTH version_types version_count)
if(NOT version_count EQUAL 1)
  fail("${version_count} version resources, not 1")
endif()

# Its bytes: the fixed part follows the signature 0xFEEF04BD; the strings are
# UTF-16LE pairs of key and value, each terminated, the value 32-bit aligned.
file(READ ${QV_MODULE} image HEX)
function(utf16_hex text out)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()
# File version MS and LS, then product version MS and LS: 9.5 and 7.2154
# (0x086a), as 32-bit little-endian words after the structure version 1.0.
set(fixed "bd04effe00000100" "05000900" "6a080700" "05000900" "6a080700")
string(JOIN "" fixed ${fixed})
string(FIND "${image}" "${fixed}" at)
if(at EQUAL -1)
  fail("no fixed version part for file and product version 9.5.7.2154")
endif()
utf16_hex("VS_VERSION_INFO" key)
string(FIND "${image}" "${key}0000" at)
if(at EQUAL -1)
  fail("no VS_VERSION_INFO record")
endif()
foreach(pair
    "FileVersion=9.5.7.2154"
    "ProductVersion=9.5.7.2154"
    "FileDescription=AVC/H.264 MFX Encoder Configuration Module"
    "InternalName=qv_config_avc_mfx"
    "OriginalFilename=qv_config_avc_mfx.dll"
    "PrivateBuild=Module for loading/saving encoder settings."
    "Comments=official release build")
  string(FIND "${pair}" "=" eq)
  string(SUBSTRING "${pair}" 0 ${eq} name)
  math(EXPR eq "${eq} + 1")
  string(SUBSTRING "${pair}" ${eq} -1 value)
  utf16_hex("${name}" name_hex)
  utf16_hex("${value}" value_hex)
  # The key's terminator, then no padding or one 16-bit unit of it.
  string(FIND "${image}" "${name_hex}0000${value_hex}0000" at)
  if(at EQUAL -1)
    string(FIND "${image}" "${name_hex}00000000${value_hex}0000" at)
  endif()
  if(at EQUAL -1)
    fail("the version record lacks ${name} \"${value}\"")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${QV_MODULE}:\n${failures}")
endif()
message(STATUS "${QV_MODULE}: ${QV_PE_FORMAT} DLL, one export at ordinal 1, imports ${imported}, version record 9.5.7.2154")
