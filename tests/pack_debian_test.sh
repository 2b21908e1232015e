#!/usr/bin/env bash
# Builds the Debian package of a build and checks what Debian asks of it: the copyright file
# states the licence of LICENSE, the changelog names the package's version, every lintian
# override has its reason above it, the manual pages and the documents the README links (the
# picture too) are there, and lintian, where it is installed, reports no error and no warning
# that has no override.
#
#   tests/pack_debian_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
if ! command -v cpack >/dev/null || ! command -v dpkg-deb >/dev/null; then
  echo "no cpack or dpkg-deb: nothing to check"
  exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/roriza-debian-XXXXXX")
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null ||
  fail "cpack -G DEB failed"
deb=$(ls "$work"/package/roriza_*.deb) || fail "no Debian package made"
dpkg-deb -x "$deb" "$work/root"
doc=$work/root/usr/share/doc/roriza

# The copyright file: machine-readable, with the licence's every line as LICENSE has it.
copyright=$doc/copyright
[ -f "$copyright" ] || fail "no usr/share/doc/roriza/copyright"
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file is not in the machine-readable format"
grep -q '^License: Expat$' "$copyright" || fail "the copyright file names no MIT (Expat) licence"
while IFS= read -r line; do
  case $line in "" | "MIT License" | Copyright*) continue ;; esac
  grep -qxF " $line" "$copyright" || fail "the copyright file lacks the licence line: $line"
done <"$source/LICENSE"

# The changelog: its latest entry is the package's version.
version=$(dpkg-deb -f "$deb" Version)
[ -f "$doc/changelog.gz" ] || fail "no usr/share/doc/roriza/changelog.gz"
gzip -dc "$doc/changelog.gz" | head -n 1 | grep -q "^roriza ($version) " ||
  fail "the changelog's latest entry is not version $version"

# The overrides: each follows a comment that gives its reason.
overrides=$work/root/usr/share/lintian/overrides/roriza
[ -f "$overrides" ] || fail "no lintian overrides"
previous=""
while IFS= read -r line; do
  case $line in
    "#"*) ;;
    roriza:*) [[ $previous == "#"* ]] || fail "override without a reason: $line" ;;
    *) fail "stray line in the overrides: $line" ;;
  esac
  previous=$line
done <"$overrides"

# Manual pages, and every document the README links, in place beside it.
for page in roriza roriza-pack; do
  [ -f "$work/root/usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page.1.gz"
done
[ -f "$doc/README.md" ] || fail "no README"
links=$(grep -o '](\(docs/[^)#]*\|LICENSE\))' "$source/README.md" | sed 's/^](//; s/)$//' | sort -u)
[ -n "$links" ] || fail "the README links no document"
for link in $links; do
  [ -f "$doc/$link" ] || fail "the README links $link, which the package lacks"
done

if command -v lintian >/dev/null; then
  report=$(lintian "$deb" 2>/dev/null) || true
  if grep -E '^[EW]: ' <<<"$report"; then
    fail "lintian reports the errors and warnings above, which have no override"
  fi
  echo "lintian: no error and no warning without an override"
else
  echo "lintian is not installed: the package's other checks passed"
fi
