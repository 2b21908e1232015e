#!/usr/bin/env bash
# Builds the two programs (the packer and the module) and their manual pages, nothing more, packs
# examples/welcome into a self-extractor and runs it in a fresh folder. scripts/test.sh builds
# the rest: the tests and the aarch64 module.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target roriza roriza-pack roriza_documents
rm -rf build/demo && mkdir -p build/demo
# Names are stored as the inputs are given: -C reads "welcome" from examples/.
build/roriza-pack -C examples --comment "The welcome folder, packed by roriza-pack." \
  build/demo/setup welcome
cd build/demo
./setup -l
./setup -y
ls -lR welcome
