#!/bin/sh
# The module ships only what its export reaches: no document lookups, no
# keyed transfer, no index. Usage: module_symbols_check.sh NM MODULE
nm_tool=$1
module=$2
symbols=$("$nm_tool" -C "$module") || { echo "cannot list the symbols of $module"; exit 1; }
[ -n "$symbols" ] || { echo "$module has no symbol table to check"; exit 1; }
found=$(printf '%s\n' "$symbols" | grep -E 'ConfigDocument|ConfigIndex|TransferKey|ByWalk|FormatScalarValue|FormatArrayValue|ParseArrayValue[^I]|GrowBuffer|ConfigLineFromText|SettingsThroughDocument|SettingsFromDocument|NewKeyLine|NewSectionLine')
if [ -n "$found" ]; then
  echo "the module holds code its export never reaches:"
  printf '%s\n' "$found"
  exit 1
fi
printf '%s\n' "$symbols" | grep -q 'ConfigScanStream' || { echo "the scanning reader is missing: the check looks at the wrong symbols"; exit 1; }
echo "module symbols: only what the export reaches"
