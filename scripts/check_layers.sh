#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a folder above its own in the layer order.
set -euo pipefail
cd "$(dirname "$0")/.."
# The folders from the top down; a file may include its own folder and those after it.
layers=(run pack envelope extract progress decode archive services platform)
rank() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && echo "$i" && return; done
  echo "unknown folder src/$1" >&2
  return 1
}
status=0
while IFS=: read -r file line text; do
  from=$(rank "$(cut -d/ -f2 <<<"$file")")
  to=$(rank "$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$text")")
  if [ "$to" -lt "$from" ]; then
    echo "$file:$line includes a layer above its own: $text"
    status=1
  fi
done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "[^"]*/' src)
exit $status
