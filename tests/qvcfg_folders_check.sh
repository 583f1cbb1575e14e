#!/bin/sh
# qvcfg's folders lean one way: the command line (cli/) uses the others, and
# none of them uses it. check/, edit/ and stream/ reach the module's code
# only through the layout, the settings pass and the save transaction, never
# through the document; text/ and client/ stand on their own. No folder but
# client/, which loads the built module, may include the module's own
# headers (module/): the others share its rules through settings/.
# Usage: qvcfg_folders_check.sh QVCFG_FOLDER
root=${1:?usage: qvcfg_folders_check.sh QVCFG_FOLDER}
status=0
# refuse FOLDER PATTERN WHY: no file under FOLDER includes a header matching PATTERN.
refuse() {
  found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($2)" "$root/$1" 2>/dev/null)
  if [ -n "$found" ]; then
    printf '%s\n' "$found"
    echo "$1/ must not include $3"
    status=1
  fi
}
for folder in check edit stream; do
  refuse "$folder" 'qvcfg/cli/|qvcfg/lsp/' "the command line's headers"
  refuse "$folder" 'document/' "the document's headers"
done
for folder in cli check edit stream text lsp; do
  refuse "$folder" 'module/' "the module's headers (what the module and qvcfg share lives in settings/)"
done
for folder in text client; do
  refuse "$folder" 'qvcfg/(cli|check|edit|stream|lsp)/' "the headers of the folders that use it"
done
[ "$status" -eq 0 ] && echo "qvcfg's folders lean one way"
exit "$status"
