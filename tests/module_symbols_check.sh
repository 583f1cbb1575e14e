#!/bin/sh
# The module ships only what its export reaches: no document lookups, no
# reading of lines into the document's line objects nor of a stream
# character by character, no keyed transfer, no stream over or load of bytes
# held in memory (qvcfg's and the tests'), no read of a file's bytes without
# the save lock, none of the hosts' forms over terminated texts (the value
# parsers, the key lookup), the key table's element size, the classifier's
# form for a line held alone, a text buffer's reserve, the whole-buffer
# replacement or the save's sibling names as paths, and none of the seams
# that the tests' build of the objects holds.
# Usage: module_symbols_check.sh NM MODULE [TESTING_LIBRARY]
nm_tool=$1
module=$2
testing=$3
seams='ForTesting|CurrentSettingsPagesHandle|UnloadSettingsPages|g_failureHook|g_testLoader|g_faultSeam|SetInjectedFaultError'
# The hosts' code, each name as nm -C prints it (a terminated text's form by
# its first parameter: the module keeps the forms over a text and a length).
# The sibling paths are the Linux ones: the Windows save builds its paths.
host_names='LoadSettingsFromBytes
ConfigInputStreamFromMemory
ConfigInputStreamGet
ConfigInputStreamTakeLineRun
ReadTextLineCounted
ConfigReadFileBytes
ParseIntegerText(char const*)
ParseInteger64Text(char const*)
ParseDecimalText(char const*)
ParseValueElement(char const*, ValueTypeRow const&, void*)
LoadScalarText(char const*, ValueTypeRow const&, void*)
ParseArrayValueInto(char const*, ValueTypeRow const&, void*, int)
ListBody(char const*, ListCursor*)
FindSettingsKey(char const*)
SettingsElementSize
ConfigClassifyLine
ConfigTextBufferReserve
PlatformReplaceLockedFile
PlatformReplaceFileDurably
TemporarySiblingPath(char const*
PendingSiblingPath(char const*'
symbols=$("$nm_tool" -C "$module") || { echo "cannot list the symbols of $module"; exit 1; }
[ -n "$symbols" ] || { echo "$module has no symbol table to check"; exit 1; }
found=$(printf '%s\n' "$symbols" | grep -E "ConfigDocument|TransferKey|FormatScalarValue|FormatArrayValue|ParseArrayValue[^I]|GrowBuffer|ConfigLineFromText|ConfigReadLine|SettingsThroughDocument|SettingsFromDocument|NewKeyLine|NewSectionLine|ConfigInputStreamPeek|ReadTextLine|$seams"
  printf '%s\n' "$symbols" | grep -F "$host_names")
if [ -n "$found" ]; then
  echo "the module holds code its export never reaches:"
  printf '%s\n' "$found"
  exit 1
fi
for name in ConfigStreamNextLine 'ParseIntegerText(char const*, unsigned' 'FindSettingsKey(char const*, unsigned'; do
  printf '%s\n' "$symbols" | grep -qF "$name" ||
    { echo "the module lacks $name, which the load uses: the check looks at the wrong symbols"; exit 1; }
done
if [ -n "$testing" ]; then
  # The same names in the tests' library: the check looks for the right ones.
  test_symbols=$("$nm_tool" -C "$testing") || { echo "cannot list the symbols of $testing"; exit 1; }
  printf '%s\n' "$test_symbols" | grep -q 'TemporarySiblingPath(wchar_t' && windows=yes
  expected="ConfigHeapSetFailureHookForTesting
PlatformSetLoaderForTesting
PlatformSetFaultSeamForTesting
SetInjectedFaultError
CurrentSettingsPagesHandle
UnloadSettingsPages
$host_names"
  printf '%s\n' "$expected" | while IFS= read -r name; do
    case "$name" in *SiblingPath*) [ -n "$windows" ] && continue ;; esac
    printf '%s\n' "$test_symbols" | grep -qF "$name" || { echo "$testing lacks $name: the check looks at the wrong symbols"; exit 1; }
  done || exit 1
fi
echo "module symbols: only what the export reaches, no seams of the tests"
