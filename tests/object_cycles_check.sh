#!/bin/sh
# No two files of a program lean on each other: among the object files
# found under the given folders, none uses (through its undefined symbols)
# a file that in turn, directly or not, uses it. Such a circle means a header
# declares what two files define between them, or two files include each
# other's headers for what each defines.
# Usage: object_cycles_check.sh NM FOLDER...
nm_tool=$1
shift
list=$(mktemp) || exit 1
trap 'rm -f "$list"' EXIT
for folder in "$@"; do
  find "$folder" -type f \( -name '*.o' -o -name '*.obj' \) | sort
done >"$list"
[ -s "$list" ] || { echo "no object files under $*"; exit 1; }
while read -r object; do
  "$nm_tool" -g --defined-only "$object" | awk -v o="$object" 'NF >= 3 { print "D", o, $3 }'
  "$nm_tool" -u "$object" | awk -v o="$object" 'NF >= 1 { print "U", o, $NF }'
done <"$list" | awk '
  $1 == "D" { definer[$3] = $2; objects[$2] = 1; next }
  { wanted[++n] = $2 SUBSEP $3; objects[$2] = 1 }
  END {
    for (i = 1; i <= n; ++i) {
      split(wanted[i], part, SUBSEP)
      d = definer[part[2]]
      if (d != "" && d != part[1] && !((part[1], d) in edge)) {
        edge[part[1], d] = 1
        out[part[1]] = out[part[1]] SUBSEP d
      }
    }
    circles = 0
    for (o in objects)
      if (!(o in state) && visit(o, o))
        circles = 1
    if (circles)
      exit 1
    count = 0
    for (o in objects)
      ++count
    printf "no circles among %d object files\n", count
  }
  # Depth first; a file met again while still on the path closes a circle.
  function visit(o, path,    k, m, next_, found) {
    state[o] = 1
    m = split(substr(out[o], 2), next_, SUBSEP)
    found = 0
    for (k = 1; k <= m; ++k) {
      if (!(next_[k] in state)) {
        if (visit(next_[k], path " -> " next_[k]))
          found = 1
      } else if (state[next_[k]] == 1) {
        printf "a circle: %s -> %s\n", path, next_[k]
        found = 1
      }
    }
    state[o] = 2
    return found
  }'
