#!/usr/bin/env bash
# Builds the core (format/, text/, tq/lib, tq/words: the libraries that
# call no operating system) with em++ into build-wasm/, and runs the check
# that links them under node. Debian's emscripten and node-acorn: its optimiser needs
# NODE_PATH to find acorn with the Node.js packaged there, and the check runs
# under plain node, which no longer takes the flag emcmake's toolchain adds.
# Usage: scripts/build-wasm.sh [CMAKE-ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."

export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
build=build-wasm
emcmake cmake -S . -B "$build" -DTQ_CORE_ONLY=ON -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" "$@"
cmake --build "$build" --parallel "${JOBS:-4}"
ctest --test-dir "$build" --output-on-failure
