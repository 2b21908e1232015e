#!/usr/bin/env bash
# Builds and runs every test twice: a release build, then one with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check_layers.sh
jobs="$(nproc)"
# Runs the tests of one build. Wine, on a loaded machine, now and then starts a program that
# prints nothing at all; where every failed case is one of the Windows module's (windows:), the
# failed ones run once more, and the run fails only if one fails again. Any other failure ends
# the run at once.
run_tests() {
  local dir=$1
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" && return 0
  local failed="$dir/Testing/Temporary/LastTestsFailed.log"
  if [ -s "$failed" ] && ! grep -v '^[0-9]*:windows:' "$failed" >/dev/null; then
    echo "Only cases of the Windows module under Wine failed; they run once more:"
    ctest --test-dir "$dir" --output-on-failure --rerun-failed
    return
  fi
  return 1
}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
run_tests build
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DRORIZA_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 run_tests build-asan
