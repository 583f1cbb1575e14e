#!/bin/sh
# The module ships only what its export reaches: no document lookups, no
# reading of lines into the document's line objects nor of a stream
# character by character, no keyed transfer, no stream over or load of bytes
# held in memory (qvcfg's and the tests'), no read of a file's bytes without
# the save lock, and none of the seams that the tests' build of the objects
# holds.
# Usage: module_symbols_check.sh NM MODULE [TESTING_LIBRARY]
nm_tool=$1
module=$2
testing=$3
seams='ForTesting|CurrentSettingsPagesHandle|UnloadSettingsPages|g_failureHook|g_testLoader|g_faultSeam'
symbols=$("$nm_tool" -C "$module") || { echo "cannot list the symbols of $module"; exit 1; }
[ -n "$symbols" ] || { echo "$module has no symbol table to check"; exit 1; }
found=$(printf '%s\n' "$symbols" | grep -E "ConfigDocument|TransferKey|FormatScalarValue|FormatArrayValue|ParseArrayValue[^I]|GrowBuffer|ConfigLineFromText|ConfigReadLine|SettingsThroughDocument|SettingsFromDocument|NewKeyLine|NewSectionLine|LoadSettingsFromBytes|ConfigInputStreamFromMemory|ConfigInputStreamGet|ConfigInputStreamPeek|ConfigInputStreamTakeLineRun|ReadTextLine|ConfigReadFileBytes|$seams")
if [ -n "$found" ]; then
  echo "the module holds code its export never reaches:"
  printf '%s\n' "$found"
  exit 1
fi
printf '%s\n' "$symbols" | grep -q 'ConfigStreamNextLine' || { echo "the load's line splitter is missing: the check looks at the wrong symbols"; exit 1; }
if [ -n "$testing" ]; then
  # The same names in the tests' library: the check looks for the right ones.
  test_symbols=$("$nm_tool" -C "$testing") || { echo "cannot list the symbols of $testing"; exit 1; }
  for name in ConfigHeapSetFailureHookForTesting PlatformSetLoaderForTesting PlatformSetFaultSeamForTesting \
      CurrentSettingsPagesHandle UnloadSettingsPages LoadSettingsFromBytes ConfigInputStreamFromMemory \
      ConfigInputStreamGet ConfigInputStreamTakeLineRun ReadTextLineCounted ConfigReadFileBytes; do
    printf '%s\n' "$test_symbols" | grep -q "$name" || { echo "$testing lacks $name: the check looks at the wrong symbols"; exit 1; }
  done
fi
echo "module symbols: only what the export reaches, no seams of the tests"
