#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a folder above its own in the layer order,
# or of another folder on its own level; when a file outside src/platform/posix and
# src/platform/windows includes a header of theirs, which are private to their folder; and when
# code that is to be the same on every system names one: outside those two folders, no file of
# the module includes a system header of one platform or tests a macro that tells the system,
# and the packer's folders (a Linux program) include no Windows header.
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

# The implementations of the platform layer: each folder's headers serve that folder alone.
for system in posix windows; do
  while IFS=: read -r file line text; do
    case "$file" in src/platform/"$system"/*) continue ;; esac
    echo "$file:$line includes a header private to src/platform/$system: $text"
    status=1
  done < <(grep -rn --include='*.h' --include='*.cpp' "^#include \"platform/$system/" src || true)
done

# System headers of one platform, and the macros that tell which one a build is for.
posix_headers='unistd\.h|fcntl\.h|sys/[^>]*|dirent\.h|termios\.h|poll\.h|spawn\.h|pthread\.h|dlfcn\.h|pwd\.h|grp\.h|libgen\.h|fnmatch\.h|glob\.h|linux/[^>]*|asm/[^>]*'
windows_headers='windows\.h|winbase\.h|winnt\.h|winioctl\.h|io\.h|direct\.h|process\.h|shellapi\.h|shlobj\.h|tchar\.h|wincon\.h|winsock2?\.h'
system_macros='_WIN32|_WIN64|__MINGW32__|__MINGW64__|_MSC_VER|__CYGWIN__|__linux__|__linux|__unix__|__unix|__APPLE__|__FreeBSD__'
neutral_files() {
  # The module's layers, and the interface and shared code of the platform layer; the reading
  # of a tree to be packed (input_tree.h) serves the packer alone, a POSIX program.
  find src/run src/envelope src/extract src/progress src/decode src/archive src/services \
    -name '*.h' -o -name '*.cpp'
  find src/platform -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) ! -name input_tree.h
}
report() {
  local what=$1 pattern=$2
  shift 2
  [ $# -eq 0 ] && return 0
  while IFS=: read -r file line text; do
    echo "$file:$line $what: $text"
    status=1
  done < <(grep -nE "$pattern" "$@" /dev/null || true)
}
mapfile -t neutral < <(neutral_files | sort)
report "includes a system header of one platform" \
  "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($posix_headers|$windows_headers)>" "${neutral[@]}"
report "tests which system it is built for" \
  "^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif)\b.*\b($system_macros)\b" "${neutral[@]}"
mapfile -t packer < <(find src/pack src/encode -name '*.h' -o -name '*.cpp' | sort)
report "includes a Windows header in the packer" \
  "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($windows_headers)>" "${packer[@]}"
report "tests for Windows in the packer" \
  "^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__MINGW32__|__MINGW64__|_MSC_VER)\b" \
  "${packer[@]}"
exit $status
