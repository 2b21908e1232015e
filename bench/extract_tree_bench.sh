#!/usr/bin/env bash
# Extraction of many files against tar, side by side in one run: the /usr/include tree packed
# at method 3 against `tar -xzf` of the same tree, and 2 500 and 20 000 small files in one
# folder against tar of the same files. Each extraction goes into a fresh folder (made before
# the timed command, by hyperfine's --prepare). Prints the mean times, the ratio roriza / tar
# and the time per entry, which should not grow with the size of the folder.
#
#   bench/extract_tree_bench.sh [BUILD_DIR]      (default: build)
#
# The work folder is made under $TMPDIR (default /tmp); point it at a tmpfs to leave the disk
# out of the figures.
set -euo pipefail

# shellcheck source=bench/bench_setup.sh
source "$(dirname "$0")/bench_setup.sh"
bench_built_packer build "${1:-}"
command -v hyperfine >/dev/null || bench_install hyperfine

work=$(mktemp -d "${TMPDIR:-/tmp}/roriza-tree-bench-XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

# The trees: a copy of /usr/include (links to folders are not packed, so none are kept), and
# flat folders of small files.
cp -r /usr/include include
find include -type l -delete
# The self-extractor matches names without regard to case, so the packer refuses names that
# differ only in case (a few headers there): the later of each such pair is left out.
find include | LC_ALL=C awk '{ key = toupper($0) } seen[key]++' |
  while IFS= read -r name; do rm -rf "$name"; done
for n in 2500 20000; do
  mkdir "flat$n"
  (cd "flat$n" && for ((i = 1; i <= n; i++)); do echo "small file number $i" > "file$i.txt"; done)
done

printf '%-14s %8s %12s %12s %7s %14s %14s\n' tree entries "roriza (s)" "tar (s)" ratio \
  "roriza/entry" "tar/entry"
for tree in include flat2500 flat20000; do
  "$pack" -q --method=3 "$tree.sfx" "$tree"
  tar -czf "$tree.tgz" "$tree"
  entries=$("./$tree.sfx" -l | tail -1 | awk '{ print $1 }')
  hyperfine --style none --warmup 1 --runs 5 --prepare "rm -rf out && mkdir out" \
    --export-csv "$tree.csv" \
    -n roriza "cd out && ../$tree.sfx -y -i > /dev/null" \
    -n tar "cd out && tar -xzf ../$tree.tgz" > /dev/null
  awk -F, -v tree="$tree" -v n="$entries" '
    NR > 1 { mean[$1] = $2 }
    END {
      r = mean["roriza"]; t = mean["tar"]
      printf "%-14s %8d %12.3f %12.3f %7.2f %11.1f us %11.1f us\n", tree, n, r, t, r / t,
             r / n * 1e6, t / n * 1e6
    }' "$tree.csv"
done
