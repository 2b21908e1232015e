#!/usr/bin/env bash
# Runs the examples of the README and of the manual pages as they are written, in a temporary
# folder with the build's programs first on PATH, so that they cannot go stale. The table below
# holds every command the documents show: each one is looked up in its document, verbatim, and
# either run (with the answers it is given, the exit code it must end with and a check of what
# it made) or named with the reason it is not run. A command in a document that the table does
# not hold fails the test, and so does one of the table that its document no longer shows.
#
#   tests/doc_examples_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/roriza-examples-XXXXXX")
# gpg starts an agent for the home folder of the signature examples; it ends with the test.
trap 'GNUPGHOME=$work/home/.gnupg gpgconf --kill all 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

export HOME=$work/home PATH=$build:$PATH GNUPGHOME=$work/home/.gnupg
unset SOURCE_DATE_EPOCH TZ
mkdir -p "$HOME/apps" "$GNUPGHOME" && chmod 700 "$GNUPGHOME"

# Each document's commands as its reader sees them: the README's code lines without their
# indent, the manual pages' example lines as man prints them.
doc_lines() {
  case $1 in
    README) sed -n 's/^    //p' "$source/README.md" ;;
    roriza.1 | roriza-pack.1)
      MANWIDTH=1000 man -E ascii -l "$source/man/$1" 2>/dev/null | col -bx |
        sed -n '/^EXAMPLES$/,/^SEE ALSO$/p' | sed -n 's/^ *\(\.\/\|roriza\)/\1/p'
      ;;
  esac
}
declare -A listed  # "DOC<tab>line" of every command in the table

# Registers the lines of COMMAND under DOC, each of which must be in the document verbatim.
register() {
  local doc=$1 line
  while IFS= read -r line; do
    listed["$doc"$'\t'"$line"]=1
    doc_lines "$doc" | grep -qxF -- "$line" || fail "$doc no longer shows: $line"
  done <<<"$2"
}

# example DOC FOLDER EXIT INPUT COMMAND: runs COMMAND (one or more lines) in FOLDER under work/,
# with INPUT as its standard input; it must end with exit code EXIT. Its output is kept in
# $out for the check that follows.
out=""
example() {
  local doc=$1 folder=$work/$2 code=$3 input=$4 command=$5 status
  register "$doc" "$command"
  mkdir -p "$folder"
  out=$(cd "$folder" && printf '%b' "$input" | bash -c "$command" 2>&1)
  status=$?
  [ "$status" -eq "$code" ] || fail "$doc: exit code $status, not $code, of: $command"$'\n'"$out"
}
# not_run DOC COMMAND REASON
not_run() { register "$1" "$2"; }
# Checks of what the example before made.
made() { [ -e "$work/$1" ] || fail "after the example before: no $1"; }
shows() { grep -qF -- "$1" <<<"$out" || fail "the example before does not show \"$1\":"$'\n'"$out"; }
same() { cmp -s "$work/$1" "$work/$2" || fail "$1 differs from $2"; }

# The inputs the examples name: dist/myapp with a program and a text, the comment file, the
# password file, a copy of examples/ and a history for SOURCE_DATE_EPOCH.
r=readme
mkdir -p "$work/$r/dist/myapp/bin"
printf '#!/bin/sh\necho running\n' >"$work/$r/dist/myapp/bin/run"
chmod 755 "$work/$r/dist/myapp/bin/run"
printf 'MyApp, the application.\n' >"$work/$r/dist/myapp/README.txt"
printf 'Welcome to MyApp.\n' >"$work/$r/welcome.txt"
printf 's3cret words\n' >"$work/$r/key.txt"
cp -r "$source/examples" "$work/$r/examples"
ln -s "$build" "$work/$r/build"
git -C "$work/$r" init -q && git -C "$work/$r" add -A &&
  git -C "$work/$r" -c user.name=Example -c user.email=example@example.org commit -qm example ||
  fail "no git history for the reproducible build"
fresh() { rm -rf "$work/$r/myapp" "$work/$r/setup"; }

# --- README: install
not_run README 'bash scripts/demo.sh' "the set-up itself"
not_run README 'bash scripts/test.sh' "runs this test"
not_run README 'sudo cmake --install build                      # into /usr/local' \
  "installs into the system; the next line installs the same into a home folder"
example README $r 0 "" 'cmake --install build --prefix ~/.local         # for one user: ~/.local/bin on PATH'
made home/.local/bin/roriza-pack
made home/.local/share/man/man1/roriza.1.gz
made home/.local/share/doc/roriza/docs/codec-tradeoff.png
not_run README 'cd build && cpack -G DEB                        # makes roriza_2.42c_<architecture>.deb' \
  "PackDebian builds the package, in a folder of its own"
not_run README 'sudo apt install ./roriza_2.42c_*.deb' "installs into the system"

# --- README: quick start
example README $r 0 "" 'roriza-pack -C examples --comment="The welcome folder." hello welcome'
made $r/hello
example README $r 0 "" './hello -l                                      # lists what it holds'
shows "The welcome folder."
shows "README.TXT"
example README $r 0 "" 'mkdir -p try && cd try && ../hello -y           # extracts welcome/ into try/'
same $r/try/welcome/README.TXT $r/examples/welcome/README.TXT

# --- README: using it
not_run README 'roriza-pack [OPTIONS] OUTPUT INPUT...' "a synopsis"
not_run README './OUTPUT [-command] [-switch(s)] [directory\] [file(s)]' "a synopsis"

# --- README: making an installer
fresh
example README $r 0 "" 'roriza-pack -C dist setup myapp     # stores myapp/, myapp/bin/run, ...'
made $r/setup
example README $r 0 "y\ny\ny\n" './setup                             # asks "Continue extraction? ", then makes myapp/'
shows "Continue extraction? "
shows "myapp, Create this directory? "
same $r/myapp/bin/run $r/dist/myapp/bin/run

fresh
mkdir -p "$work/$r/dist/myapp/doc/old" && touch "$work/$r/dist/myapp/bin/run.o" \
  "$work/$r/dist/myapp/doc/old/notes" "$work/$r/dist/myapp/doc/new"
example README $r 0 "" "roriza-pack -C dist --exclude '*.o' --exclude myapp/doc/old setup myapp"
out=$(cd "$work/$r" && roriza-pack -l setup 2>&1)
shows "new"
grep -qE '^(run\.o|old|notes) ' <<<"$out" && fail "excluded names were packed: $out"
rm -rf "$work/$r/dist/myapp/doc" "$work/$r/dist/myapp/bin/run.o"

fresh
example README $r 0 "" 'roriza-pack -C dist --command-line="-y" setup myapp'
out=$(cd "$work/$r" && ./setup </dev/null 2>&1) || fail "the -y self-extractor asked: $out"
same $r/myapp/README.txt $r/dist/myapp/README.txt

# The setup step: a script that says where it ran, taken out of dist again afterwards.
printf '#!/bin/sh\n[ "$1" = --quiet ] && pwd >"$HOME/setup-ran-in"\n' >"$work/$r/dist/myapp/setup.sh"
fresh
example README $r 0 "" 'chmod +x dist/myapp/setup.sh        # kept executable in the archive'
example README $r 0 "" 'roriza-pack -C dist --setup="myapp/setup.sh --quiet" --temporary --command-line=-y setup myapp'
example README $r 0 "" './setup                             # extracts, runs myapp/setup.sh --quiet, removes it all'
ran_in=$(cat "$HOME/setup-ran-in" 2>/dev/null)
case $ran_in in */roriza-*) ;; *) fail "the setup did not run in a temporary folder: '$ran_in'" ;; esac
[ -n "$ran_in" ] && [ ! -e "$ran_in" ] || fail "the temporary folder $ran_in was left"
[ ! -e "$work/$r/myapp" ] || fail "the temporary installer extracted into the current folder"
rm -f "$HOME/setup-ran-in"
example README $r 0 "" 'echo n | ./setup -x -w -m ~/apps/   # with --temporary: into the existing ~/apps/, kept'
made home/apps/myapp/setup.sh
[ ! -e "$HOME/setup-ran-in" ] || fail "answered n, the setup ran"
rm -rf "$HOME/apps/myapp"
roriza-pack -q -C "$work/$r/dist" --setup="myapp/setup.sh --quiet" "$work/$r/setup" myapp
example README $r 0 "" 'echo n | ./setup -x -w -m           # extracts into the current folder, runs nothing'
made $r/myapp/setup.sh
[ ! -e "$HOME/setup-ran-in" ] || fail "answered n, the setup ran"
rm -f "$work/$r/dist/myapp/setup.sh"
fresh

example README $r 0 "" 'roriza-pack -C dist --comment="MyApp 1.0 - it goes into the folder myapp." setup myapp'
out=$(cd "$work/$r" && ./setup -l 2>&1)
shows "MyApp 1.0 - it goes into the folder myapp."
fresh
example README $r 0 "" 'roriza-pack -C dist --comment-file=welcome.txt --command-line="-y" setup myapp'
out=$(cd "$work/$r" && ./setup </dev/null 2>&1) || fail "the -y self-extractor asked: $out"
shows "Welcome to MyApp."
made $r/myapp/bin/run

fresh
example README $r 0 "" 'roriza-pack -C dist --password-file=key.txt setup myapp'
example README $r 0 "" './setup -y "-gs3cret words"         # the password of key.txt is "s3cret words"'
same $r/myapp/bin/run $r/dist/myapp/bin/run

reproducible='export SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) TZ=UTC
find dist/myapp -exec touch -c -d "@$SOURCE_DATE_EPOCH" {} +
mkdir -p out
roriza-pack -C dist --password-file=key.txt out/setup myapp
sha256sum out/setup                 # the same on every build of the same tree'
example README $r 0 "" "$reproducible"
first=$out
mv "$work/$r/out" "$work/$r/first-out"
touch "$work/$r/dist/myapp/README.txt"
example README $r 0 "" "$reproducible"
[ -n "$first" ] && [ "$out" = "$first" ] || fail "two reproducible builds differ: $first / $out"
rm -rf "$work/$r/first-out"

fresh
example README $r 0 "" 'roriza-pack -C dist --secure="MyApp build 1.0" setup myapp'
out=$(cd "$work/$r" && ./setup -t 2>&1)
shows "*** MyApp build 1.0"
# Signing the Windows self-extractor: a certificate of the test's own stands for the user's.
if [ -f "$build/roriza-x86_64-windows.exe" ] && command -v osslsigncode >/dev/null &&
  command -v openssl >/dev/null; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=MyApp -keyout "$work/$r/mykey.pem" \
    -out "$work/$r/mycert.pem" >/dev/null 2>&1 || fail "no certificate for the signing example"
  example README $r 0 "" 'roriza-pack -C dist --target=x86_64-windows --secure="MyApp build 1.0" setup.exe myapp'
  made $r/setup.exe
  example README $r 0 "" 'osslsigncode sign -certs mycert.pem -key mykey.pem -n "MyApp" -in setup.exe -out setup-signed.exe'
  made $r/setup-signed.exe
  example README $r 0 "" 'osslsigncode verify -CAfile mycert.pem setup-signed.exe'
  shows "Signature verification: ok"
  out=$(roriza-pack -t "$work/$r/setup-signed.exe" 2>&1) || fail "the signed self-extractor does not test: $out"
  shows "Valid envelope!"
else
  for line in 'roriza-pack -C dist --target=x86_64-windows --secure="MyApp build 1.0" setup.exe myapp' \
    'osslsigncode sign -certs mycert.pem -key mykey.pem -n "MyApp" -in setup.exe -out setup-signed.exe' \
    'osslsigncode verify -CAfile mycert.pem setup-signed.exe'; do
    not_run README "$line" "no Windows module, osslsigncode or openssl"
  done
fi
if command -v gpg >/dev/null; then
  gpg --batch --passphrase "" --quick-gen-key "Example <you@example.org>" ed25519 sign never \
    >/dev/null 2>&1 || fail "no gpg key for the signature examples"
  example README $r 0 "" 'gpg --armor --detach-sign setup            # writes setup.asc'
  made $r/setup.asc
  example README $r 0 "" 'gpg --verify setup.asc setup               # the receiver checks it'
  shows "Good signature"
else
  not_run README 'gpg --armor --detach-sign setup            # writes setup.asc' "no gpg"
  not_run README 'gpg --verify setup.asc setup               # the receiver checks it' "no gpg"
fi
if command -v ssh-keygen >/dev/null; then
  mkdir -p "$HOME/.ssh" && ssh-keygen -q -t ed25519 -N "" -f "$HOME/.ssh/id_ed25519" ||
    fail "no SSH key for the signature examples"
  echo "you@example.org $(cat "$HOME/.ssh/id_ed25519.pub")" >"$work/$r/allowed_signers"
  example README $r 0 "" 'ssh-keygen -Y sign -f ~/.ssh/id_ed25519 -n file setup             # writes setup.sig'
  made $r/setup.sig
  example README $r 0 "" 'ssh-keygen -Y verify -f allowed_signers -I you@example.org -n file -s setup.sig < setup'
  shows 'Good "file" signature for you@example.org'
else
  not_run README 'ssh-keygen -Y sign -f ~/.ssh/id_ed25519 -n file setup             # writes setup.sig' "no ssh-keygen"
  not_run README 'ssh-keygen -Y verify -f allowed_signers -I you@example.org -n file -s setup.sig < setup' "no ssh-keygen"
fi

example README $r 0 "" 'roriza-pack -l setup'
shows "*** MyApp build 1.0"
grep -qE '^run +23 ' <<<"$out" || fail "the listing lacks bin/run: $out"
roriza-pack -q -C "$work/$r/dist" --password-file="$work/$r/key.txt" "$work/$r/setup" myapp
example README $r 0 "" 'roriza-pack --password-file=key.txt -t setup'
shows "myapp\\README.txt"

if [ -f "$build/roriza-aarch64" ]; then
  example README $r 0 "" 'roriza-pack -C dist --target=aarch64 setup-arm64 myapp'
  made $r/setup-arm64
else
  not_run README 'roriza-pack -C dist --target=aarch64 setup-arm64 myapp' "no aarch64 module built"
fi

# --- README: the receiver's side
fresh
roriza-pack -q -C "$work/$r/dist" --comment="MyApp 1.0" "$work/$r/setup" myapp
example README $r 0 "y\ny\ny\n" './setup                  # shows the comment, asks "Continue extraction? ", extracts with paths'
shows "MyApp 1.0"
made $r/myapp/bin/run
example README $r 0 "" './setup -l               # lists the entries; -v lists them with comments and hosts'
shows "README.txt"
example README $r 0 "" './setup -t               # tests them: decodes each and checks its CRC-32, writes nothing'
shows "Testing myapp\\bin\\run"
example README $r 0 "" './setup -e -y            # extracts without the stored paths, answering Yes to every question'
same $r/run $r/dist/myapp/bin/run
example README $r 0 "" './setup -x -y ~/apps/    # extracts with paths into the existing folder apps of your home'
same home/apps/myapp/bin/run $r/dist/myapp/bin/run
example README $r 0 "" './setup -?               # the commands and switches'
shows "Usage: RORIZA"

# --- roriza-pack.1: run beside myapp, as its examples are written
m=man
mkdir -p "$work/$m"
cp -r "$work/$r/dist/myapp" "$work/$m/myapp"
printf 'secret\n' >"$work/$m/secret.txt"
example roriza-pack.1 $m 0 "" 'roriza-pack setup myapp'
out=$(cd "$work/$m" && ./setup </dev/null 2>&1)
shows "Continue extraction? "
example roriza-pack.1 $m 0 "" 'roriza-pack --command-line="-y" --comment="MyApp 1.0" setup myapp'
mkdir -p "$work/$m/run" && out=$(cd "$work/$m/run" && ../setup </dev/null 2>&1) ||
  fail "the -y self-extractor asked: $out"
shows "MyApp 1.0"
same $m/run/myapp/bin/run $m/myapp/bin/run
example roriza-pack.1 $m 0 "" 'roriza-pack --password-file=secret.txt setup myapp'
example roriza-pack.1 $m 0 "" 'roriza-pack --password-file=secret.txt -t setup'
shows "Testing myapp\\bin\\run"

# --- roriza.1: the receiver's commands
mkdir -p "$work/$m/x"
m=man/x
roriza-pack -q -C "$work/man" "$work/$m/setup" myapp
example roriza.1 $m 0 "y\ny\ny\n" './setup'
same $m/myapp/bin/run man/myapp/bin/run
example roriza.1 $m 0 "" './setup -y -o'
shows "Extracting myapp\\bin\\run"
example roriza.1 $m 0 "" './setup -x -y ~/apps/'
same home/apps/myapp/bin/run man/myapp/bin/run
roriza-pack -q -C "$work/man" --password-file="$work/man/secret.txt" "$work/$m/setup" myapp
example roriza.1 $m 0 "" './setup -t -gsecret'
shows "Testing myapp\\bin\\run"
printf 'notes\n' >"$work/$m/notes.txt"
roriza-pack -q -C "$work/$m" "$work/$m/setup" notes.txt myapp
example roriza.1 $m 0 "" "./setup -l '*.txt'"
shows "notes.txt"
shows "README.txt"
grep -qE '^run +[0-9]' <<<"$out" && fail "'*.txt' also listed run, a name without a dot"

# Every command the documents show is in the table.
for doc in README roriza.1 roriza-pack.1; do
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    [ -n "${listed["$doc"$'\t'"$line"]:-}" ] || fail "$doc shows a command the table lacks: $line"
  done < <(doc_lines "$doc")
done

[ "$failures" -eq 0 ] || exit 1
echo "every example ran as written"
