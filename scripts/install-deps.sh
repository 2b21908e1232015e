#!/usr/bin/env bash
# Installs what the build and the tests need when a machine lacks it (Debian packages): the
# compilers, GoogleTest, Google Benchmark, and for the aarch64 module its cross compiler and
# user-mode emulator.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v clang++ >/dev/null || need+=(clang)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
need_emulator=0
command -v qemu-aarch64 >/dev/null || command -v qemu-aarch64-static >/dev/null || need_emulator=1
if [ ${#need[@]} -gt 0 ] || [ "$need_emulator" -eq 1 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  apt="$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600"
  $apt update -qq
  if [ "$need_emulator" -eq 1 ]; then
    # qemu-aarch64 comes with qemu-user on most Debian versions, as qemu-aarch64-static with
    # qemu-user-static on others: the first of them that the archive offers.
    for package in qemu-user qemu-user-static; do
      if apt-cache policy "$package" 2>/dev/null | grep -q 'Candidate: [0-9]'; then
        need+=("$package")
        break
      fi
    done
  fi
  $apt install -y -qq "${need[@]}"
fi
