#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a folder above its own in the layer order,
# or of another folder on its own level.
set -euo pipefail
cd "$(dirname "$0")/.."
# The levels from the top down (docs/design.md, "Layout", says what each holds); a file may
# include its own folder and the levels after it.
# Folders on one level sit side by side and include none of each other.
layers=(run pack envelope extract progress "decode encode" archive services platform)
rank() {
  local i folder
  for i in "${!layers[@]}"; do
    for folder in ${layers[$i]}; do [ "$folder" = "$1" ] && echo "$i" && return; done
  done
  echo "unknown folder src/$1" >&2
  return 1
}
status=0
while IFS=: read -r file line text; do
  from_folder=$(cut -d/ -f2 <<<"$file")
  to_folder=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$text")
  from=$(rank "$from_folder")
  to=$(rank "$to_folder")
  if [ "$to" -lt "$from" ]; then
    echo "$file:$line includes a layer above its own: $text"
    status=1
  elif [ "$to" -eq "$from" ] && [ "$to_folder" != "$from_folder" ]; then
    echo "$file:$line includes a layer beside its own: $text"
    status=1
  fi
done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "[^"]*/' src)
exit $status
